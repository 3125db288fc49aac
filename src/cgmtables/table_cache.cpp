// Table files: a header naming what they hold, the tables' bytes and a
// checksum over both.
#include "cgmtables/table_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace kolve::cgmtables {

namespace {

constexpr char kMagic[8] = {'K', 'O', 'L', 'V', 'E', 'C', 'G', 'T'};

// FNV-1a, 64 bits, byte by byte: the key of a file name and the field's
// checksum, a few hundred bytes each.
struct Fnv {
  std::uint64_t h = 14695981039346656037ull;
  void add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  template <class T>
  void add(const T& v) {
    add(&v, sizeof v);
  }
};

// The checksum of a file's content (46 MB on the standard grid), at the
// speed of the memory rather than a multiply per byte: four lanes, each a
// chain over every fourth 64-bit word, a round acc = rotl(acc + w * P2, 31)
// * P1 per word (a multiply spreads a word's low bits upwards, the rotation
// brings the high ones down for the next multiply), so that no pattern of
// a few flipped bits in two words of a lane cancels.  The lanes are then
// chained into one value, the bytes after the last whole block of 32 and
// the length after them, and the end mixed.  Every step is a bijection of
// its chain value and of its input, so damage confined to one word or one
// byte always changes the sum; other damage misses by chance, about 2^-64.
// Not a defence against an adversary.
constexpr std::uint64_t kP1 = 0x9e3779b185ebca87ull;
constexpr std::uint64_t kP2 = 0xc2b2ae3d27d4eb4full;
constexpr std::uint64_t kP3 = 0x165667b19e3779f9ull;

std::uint64_t lane_round(std::uint64_t acc, std::uint64_t w) {
  return std::rotl(acc + w * kP2, 31) * kP1;
}

std::uint64_t content_checksum(const char* p, std::size_t n) {
  std::uint64_t acc[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int l = 0; l < 4; ++l) {
      std::uint64_t w;
      std::memcpy(&w, p + i + 8 * l, 8);
      acc[l] = lane_round(acc[l], w);
    }
  std::uint64_t h = kP3;
  for (int l = 0; l < 4; ++l) h = std::rotl((h ^ acc[l]) * kP1, 27);
  for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
  h = (h ^ std::uint64_t(n)) * kP2;
  h ^= h >> 33;
  h *= kP3;
  h ^= h >> 29;
  return h;
}

std::string hex(std::uint64_t v) {
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

std::uint64_t key_of(const CgmModel& model, const TableGrid& grid) {
  Fnv f;
  f.add(std::int32_t(model.generation()));
  f.add(std::int32_t(model.year()));
  f.add(grid.lat_step);
  f.add(grid.lon_step);
  for (float h : grid.heights) f.add(h);
  f.add(std::int32_t(kTableFormatVersion));
  f.add(field_checksum(model));
  return f.h;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

bool make_dirs(const std::string& dir) {
  std::string part;
  std::stringstream ss(dir);
  std::string seg;
  if (!dir.empty() && dir[0] == '/') part = "/";
  while (std::getline(ss, seg, '/')) {
    if (seg.empty()) continue;
    part += seg + "/";
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole file, or false when there is none.  Read straight into a
// string of the file's size (30 MB for the standard grid): no growing
// buffer and no second copy, whose fresh pages cost more than the reading.
bool read_file(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.resize(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t r = ::read(fd, out.data() + done, out.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // an error, or the file got shorter: the checks see it
    done += std::size_t(r);
  }
  out.resize(done);
  ::close(fd);
  return true;
}

// The tables of a file's content, or an exception naming what is wrong.
CgmTables parse(const std::string& s, std::uint64_t key, const CgmModel& model,
                const TableGrid& grid) {
  const std::size_t head = sizeof kMagic + 4 + 8 + 8;
  if (s.size() < head + 8) throw std::runtime_error("too short");
  if (std::memcmp(s.data(), kMagic, sizeof kMagic) != 0) throw std::runtime_error("not a table file");
  std::int32_t version;
  std::uint64_t fkey, len, sum;
  std::memcpy(&version, s.data() + 8, 4);
  std::memcpy(&fkey, s.data() + 12, 8);
  std::memcpy(&len, s.data() + 20, 8);
  if (version != kTableFormatVersion) throw std::runtime_error("another format version");
  if (fkey != key) throw std::runtime_error("tables of another field, year or grid");
  if (len != s.size() - head - 8) throw std::runtime_error("cut short or too long");
  std::memcpy(&sum, s.data() + s.size() - 8, 8);
  if (content_checksum(s.data(), s.size() - 8) != sum)
    throw std::runtime_error("checksum does not match");
  CgmTables t = CgmTables::from_bytes(std::string_view(s).substr(head, len));
  if (t.generation() != model.generation() || t.year() != model.year() || !(t.grid() == grid))
    throw std::runtime_error("tables of another field, year or grid");
  return t;
}

std::string file_content(const CgmTables& t, std::uint64_t key) {
  const std::string payload = t.to_bytes();
  std::string s(kMagic, sizeof kMagic);
  const std::int32_t version = kTableFormatVersion;
  const std::uint64_t len = payload.size();
  s.append(reinterpret_cast<const char*>(&version), 4);
  s.append(reinterpret_cast<const char*>(&key), 8);
  s.append(reinterpret_cast<const char*>(&len), 8);
  s += payload;
  const std::uint64_t sum = content_checksum(s.data(), s.size());
  s.append(reinterpret_cast<const char*>(&sum), 8);
  return s;
}

// Writes content to a temporary file in the directory of path and renames
// it over path; false (no file left behind) on any failure.
bool write_atomically(const std::string& path, const std::string& content) {
  static std::atomic<unsigned> counter{0};
  const std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." +
                          std::to_string(counter.fetch_add(1));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < content.size()) {
    const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += std::size_t(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::string cache_directory(const std::string& given) {
  if (!given.empty()) return given;
  if (std::string v = env("KOLVE_CACHE"); !v.empty()) return v;
  if (std::string v = env("XDG_CACHE_HOME"); !v.empty()) return v + "/kolve";
  if (std::string v = env("HOME"); !v.empty()) return v + "/.cache/kolve";
  return {};
}

std::uint64_t field_checksum(const CgmModel& model) {
  Fnv f;
  const ReferenceField& rf = model.reference_field();
  f.add(std::int32_t(rf.generation()));
  f.add(std::int32_t(rf.year_used()));
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const float t = 0.1f + 0.38f * float(i), p = 0.7f * float(j);
      float br = 0, bt = 0, bf = 0;
      rf.field(10, 1.0f + 0.05f * float(j), t, p, br, bt, bf);
      f.add(std::bit_cast<std::uint32_t>(br));
      f.add(std::bit_cast<std::uint32_t>(bt));
      f.add(std::bit_cast<std::uint32_t>(bf));
    }
  const FrameSetup& s = model.dipole_frame().setup();
  for (float v : {s.st0, s.ct0, s.sl0, s.cl0}) f.add(std::bit_cast<std::uint32_t>(v));
  return f.h;
}

std::string table_file_name(const CgmModel& model, const TableGrid& grid) {
  return "cgm-" + std::string(generation_name(model.generation())) + "-" +
         std::to_string(model.year()) + "-" + hex(key_of(model, grid)) + ".tables";
}

CachedTables load_or_build(const CgmModel& model, const TableGrid& grid, const std::string& dir,
                           int threads, const BuildProgress& progress) {
  CachedTables r;
  const std::uint64_t key = key_of(model, grid);
  if (!dir.empty()) {
    r.path = dir + "/" + table_file_name(model, grid);
    std::string content;
    if (read_file(r.path, content)) {
      try {
        r.tables = parse(content, key, model, grid);
        r.loaded = true;
        return r;
      } catch (const std::exception& e) {
        r.warnings.push_back("the CGM table file " + r.path + " is damaged (" + e.what() +
                             "); it is built again");
      }
    }
  }
  r.tables = CgmTables::build(model, grid, threads, progress);
  if (dir.empty()) return r;
  if (!make_dirs(dir) || !write_atomically(r.path, file_content(r.tables, key))) {
    r.warnings.push_back("the CGM tables cannot be written to the cache directory " + dir +
                         "; they are kept in memory for this run");
    r.path.clear();
  }
  return r;
}

std::string table_file_bytes(const CgmModel& model, const TableGrid& grid, const CgmTables& tables) {
  return file_content(tables, key_of(model, grid));
}

CgmTables tables_of_file_bytes(const CgmModel& model, const TableGrid& grid,
                               const std::string& content) {
  return parse(content, key_of(model, grid), model, grid);
}

}  // namespace kolve::cgmtables
