// The kolve program's number text: floats written with nine significant
// digits, exactly as std::to_chars(general, 9) and printf's %.9g write them,
// and decimals read to exactly the float std::from_chars gives, with the
// same accepted and rejected spellings.  Rows of the three output formats
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "services/numbers.h"
#include "cli/output.h"

namespace {

float from_bits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}
std::uint32_t bits_of(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The independent reference: the standard library's exact conversion.
std::string reference_text(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
  return std::string(buf, r.ptr);
}

// The three entry points must agree with each other and with the reference.
void expect_text(float v, const std::string& want, int& failures) {
  std::string appended = "x";
  kolve::services::append_real(appended, v);
  char buf[kolve::services::kRealChars];
  const std::string written(buf, kolve::services::write_real(buf, v));
  const std::string formatted = kolve::services::format_real(v);
  if ((formatted != want || written != want || appended != "x" + want) && ++failures <= 10) {
    ADD_FAILURE() << "bits 0x" << std::hex << bits_of(v) << std::dec << ": format_real " << formatted
                  << ", write_real " << written << ", append_real " << appended.substr(1) << ", want " << want;
  }
}

TEST(CliNumberText, HandCheckedTexts) {
  struct Case {
    float v;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1.0f, "1"},
      {-2.5f, "-2.5"},
      {0.5f, "0.5"},
      {100000000.0f, "100000000"},        // nine digits, still fixed
      {1e9f, "1e+09"},                    // ten digits: exponent form
      {123456789.0f, "123456792"},        // the float nearest
      {16777217.0f, "16777216"},          // 2^24 + 1 rounds to 2^24
      {0.0001f, "9.99999975e-05"},        // just below 1e-4: exponent form
      {0.001f, "0.00100000005"},
      {1e-5f, "9.99999975e-06"},
      {0.1f, "0.100000001"},
      {2016.6f, "2016.59998"},
      {-11.95f, "-11.9499998"},
      // Exactly half way at the ninth digit: to the even neighbour.
      {1000000.125f, "1000000.12"},
      {1000000.375f, "1000000.38"},
      {-1000000.625f, "-1000000.62"},
      {2097151.875f, "2097151.88"},
      {std::numeric_limits<float>::max(), "3.40282347e+38"},
      {std::numeric_limits<float>::min(), "1.17549435e-38"},
      {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
      {-std::numeric_limits<float>::denorm_min(), "-1.40129846e-45"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  int failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reference_text(c.v), c.text);  // the reference itself, by hand
    expect_text(c.v, c.text, failures);
  }
  // NaN: whatever the exact conversion writes, with or without its sign.
  for (float v : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()})
    expect_text(v, reference_text(v), failures);
}

TEST(CliNumberText, EdgeAndRandomFloatsMatchToChars) {
  std::vector<float> samples;
  // Powers of ten and their neighbours, where the digit count and the
  // choice between fixed and exponent form change.
  for (int e = -45; e <= 38; ++e) {
    for (const char* mant : {"1", "9.99999999", "9.9999999", "9.999999", "5", "1.00000001"}) {
      const std::string t = std::string(mant) + "e" + std::to_string(e);
      const float p = std::strtof(t.c_str(), nullptr);
      const float below = std::nextafter(p, 0.0f);
      samples.insert(samples.end(), {p, -p, below, std::nextafter(below, 0.0f), std::nextafter(p, 1e38f)});
    }
  }
  // Subnormals, and the ends of the normal range.
  for (std::uint32_t b = 1; b < 5000; b += 7) samples.push_back(from_bits(b));
  for (std::uint32_t b = 0x7fffff - 3000; b <= 0x800000 + 3000; ++b) samples.push_back(from_bits(b));
  for (std::uint32_t b = 0x7f7fffff - 3000; b <= 0x7f7fffff; ++b) samples.push_back(from_bits(b));
  // Dyadic values m 2^-j 2^i with small odd m: among them the floats whose
  // decimal expansion ends in a 5 at the tenth digit (exactly half way, such
  // as 1000000.125).
  for (int j = 1; j <= 12; ++j) {
    for (std::uint32_t m = 1; m < 3000; m += 2) {
      const double x = std::ldexp(static_cast<double>(m), -j);
      for (double s = 1.0; s < 1e9; s *= 2.0) {
        const float f = static_cast<float>(x * s);
        if (static_cast<double>(f) == x * s) samples.push_back(f);
      }
    }
  }
  // Random bit patterns (all magnitudes) and random values of the ranges the
  // program writes.
  std::mt19937 gen(2026);
  for (int k = 0; k < 1500000; ++k) samples.push_back(from_bits(static_cast<std::uint32_t>(gen())));
  std::uniform_real_distribution<float> nt(-70000.0f, 70000.0f), deg(-360.0f, 360.0f);
  for (int k = 0; k < 300000; ++k) samples.insert(samples.end(), {nt(gen), deg(gen)});
  int failures = 0;
  for (float f : samples) {
    if (std::isnan(f)) continue;
    expect_text(f, reference_text(f), failures);
  }
  EXPECT_EQ(failures, 0);
}

// Every float, on all cores; opt-in (set KOLVE_ALL_FLOATS=1), a few minutes.
TEST(CliNumberText, AllFloatsMatchToChars) {
  if (!std::getenv("KOLVE_ALL_FLOATS")) GTEST_SKIP() << "set KOLVE_ALL_FLOATS=1 to check all 2^32 floats";
  const unsigned nt = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::uint64_t> bad{0};
  std::atomic<std::uint64_t> first_bad{~std::uint64_t{0}};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < nt; ++t) {
    pool.emplace_back([&, t] {
      char a[64], b[kolve::services::kRealChars];
      for (std::uint64_t x = t; x < (std::uint64_t{1} << 32); x += nt) {
        const float f = from_bits(static_cast<std::uint32_t>(x));
        const auto r = std::to_chars(a, a + sizeof a, f, std::chars_format::general, 9);
        char* e = kolve::services::write_real(b, f);
        if (e - b != r.ptr - a || std::memcmp(a, b, static_cast<std::size_t>(e - b)) != 0) {
          ++bad;
          std::uint64_t cur = first_bad.load();
          while (x < cur && !first_bad.compare_exchange_weak(cur, x)) {
          }
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(bad.load(), 0u) << "first differing bit pattern 0x" << std::hex << first_bad.load();
}

// ---- Reading -----------------------------------------------------------------

// The reading rules, written out with from_chars alone: a '+' sign is
// dropped (but not before another sign), the first character must be a
// digit or a point, the whole text must be the number, the result finite.
// A value whose nearest float is zero (from_chars reports it out of range,
// like an overflow) is a valid tiny number: zero with its sign, told from
// an overflow by the value's double.
bool reference_real(std::string_view s, float& out) {
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const char c = s[0] == '-' ? (s.size() > 1 ? s[1] : '\0') : s[0];
  if (!(c >= '0' && c <= '9') && c != '.') return false;
  float v = 0.0f;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ptr != s.data() + s.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // The double of the text (strtod: an overflow is infinite, an
    // underflow zero or subnormal).
    const double d = std::strtod(std::string(s).c_str(), nullptr);
    if (!(std::fabs(d) < 0x1p-149)) return false;
    out = s[0] == '-' ? -0.0f : 0.0f;
    return true;
  }
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  out = v;
  return true;
}
bool reference_int(std::string_view s, std::int32_t& out) {
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

void expect_same_reading(const std::string& s, int& failures) {
  float want = 12345.0f, got = 12345.0f;
  const bool ok_want = reference_real(s, want);
  const bool ok_got = kolve::services::parse_real(s, got);
  if ((ok_want != ok_got || bits_of(want) != bits_of(got)) && ++failures <= 10) {
    ADD_FAILURE() << '"' << s << "\": parse_real " << ok_got << " " << got << " (0x" << std::hex << bits_of(got)
                  << "), from_chars " << ok_want << " " << want << " (0x" << bits_of(want) << ")";
  }
  std::int32_t iwant = 777, igot = 777;
  const bool iok_want = reference_int(s, iwant);
  const bool iok_got = kolve::services::parse_int(s, igot);
  if ((iok_want != iok_got || iwant != igot) && ++failures <= 10)
    ADD_FAILURE() << '"' << s << "\": parse_int " << iok_got << " " << igot << ", from_chars " << iok_want << " "
                  << iwant;
}

TEST(CliNumberText, HandPickedSpellings) {
  // Value (when accepted) by hand; acceptance as the program has always had it.
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"50.1", true, 50.1f},      {"+7", true, 7.0f},           {"-0", true, -0.0f},
      {"-0.000", true, -0.0f},    {"0e400", true, 0.0f},        {".5", true, 0.5f},
      {"5.", true, 5.0f},         {"1.e2", true, 100.0f},       {"1E2", true, 100.0f},
      {"1e+2", true, 100.0f},     {"1e-2", true, 0.01f},        {"007", true, 7.0f},
      {"-.25e1", true, -2.5f},    {"16777217", true, 16777216.0f}, {"16777219", true, 16777220.0f},
      {"3.4028235e38", true, 3.4028235e38f}, {"1.17549435e-38", true, 1.17549435e-38f},
      {"0.000000000000000000000000000000000000011754943508222875", true, 1.17549435e-38f},
      // Subnormal results are kept (1e-39 is 713623.8 times 2^-149), results
      // that round to zero are zero (a valid tiny number), results beyond
      // the largest float are refused.
      {"1e-39", true, from_bits(713624)}, {"1e-45", true, from_bits(1)}, {"7e-46", true, 0.0f},
      {"-1e-50", true, -0.0f},
      {"1e39", false, 0},         {"3.40282357e38", false, 0},  {"3.5e38", false, 0},
      {"+", false, 0},            {"-", false, 0},              {".", false, 0},
      {"-.", false, 0},           {"e5", false, 0},             {"1e", false, 0},
      {"1e+", false, 0},          {"1e5.", false, 0},           {"1..2", false, 0},
      {"+-1", false, 0},          {"-+1", false, 0},            {"++1", false, 0},
      {"--1", false, 0},          {" 1", false, 0},             {"1 ", false, 0},
      {"0x1p3", false, 0},        {"inf", false, 0},            {"-nan", false, 0},
      {"1,5", false, 0},          {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float v = 123.0f;
    ASSERT_EQ(kolve::services::parse_real(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(bits_of(v), bits_of(c.value));
    } else {
      EXPECT_EQ(v, 123.0f);  // untouched on rejection
    }
    int failures = 0;
    expect_same_reading(c.text, failures);
  }
  struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  const IntCase ints[] = {{"2016", true, 2016},          {"+4", true, 4},
                          {"-0", true, 0},               {"000000000012", true, 12},
                          {"999999999", true, 999999999}, {"2147483647", true, 2147483647},
                          {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0},
                          {"-2147483649", false, 0},     {"1e3", false, 0},
                          {"12.", false, 0},             {"-", false, 0},
                          {"+-4", false, 0},             {"4-", false, 0}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    std::int32_t v = 99;
    ASSERT_EQ(kolve::services::parse_int(c.text, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 99);
  }
}

TEST(CliNumberText, RandomSpellingsReadAsFromChars) {
  std::mt19937 gen(77);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + pick(10)));
    return s;
  };
  int failures = 0;
  // Well-formed decimals: random digit counts on both sides of the point,
  // random exponents, signs, leading zeros.
  for (int k = 0; k < 300000; ++k) {
    std::string s;
    const int sign = pick(6);
    if (sign == 0) s += '-';
    if (sign == 1) s += '+';
    if (pick(8) == 0) s += std::string(static_cast<std::size_t>(pick(4)), '0');
    s += digits(pick(12));
    if (pick(3)) s += '.' + digits(pick(14));
    if (pick(3) == 0) {
      s += pick(2) ? 'e' : 'E';
      const int es = pick(3);
      if (es == 1) s += '-';
      if (es == 2) s += '+';
      s += std::to_string(pick(60) - (pick(4) == 0 ? 0 : 20));
    }
    expect_same_reading(s, failures);
  }
  // Near half way between two floats: the exact midpoint of neighbours
  // (a long decimal), cut to 9..25 significant digits, and the digit after
  // the cut nudged up and down.
  for (int k = 0; k < 60000; ++k) {
    float f = from_bits(static_cast<std::uint32_t>(gen()) & 0x7fffffffu);
    if (!std::isfinite(f) || f == 0.0f) continue;
    const float g = std::nextafter(f, std::numeric_limits<float>::infinity());
    if (!std::isfinite(g)) continue;
    const double mid = (static_cast<double>(f) + static_cast<double>(g)) / 2.0;  // exact
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.60e", mid);  // exact decimal of the midpoint
    const std::string exact = buf;
    expect_same_reading(exact, failures);
    const std::size_t epos = exact.find('e');
    const std::string mant = exact.substr(0, epos), ex = exact.substr(epos);
    for (int nd : {9, 12, 16, 17, 18, 19, 20, 25}) {
      std::string cut = mant.substr(0, static_cast<std::size_t>(nd) + 1);  // "d." and nd-1 digits
      expect_same_reading(cut + ex, failures);
      std::string up = cut;
      for (std::size_t i = up.size(); i-- > 0;) {
        if (up[i] == '.') continue;
        if (up[i] != '9') {
          ++up[i];
          break;
        }
        up[i] = '0';
      }
      expect_same_reading(up + ex, failures);
      expect_same_reading(cut + "4999999" + ex, failures);
      expect_same_reading(cut + "5000001" + ex, failures);
    }
    // The same midpoints written without an exponent when short enough.
    std::snprintf(buf, sizeof buf, "%.30f", mid);
    expect_same_reading(buf, failures);
  }
  // Values read back from the program's own nine-digit text, and integers.
  for (int k = 0; k < 200000; ++k) {
    const float f = from_bits(static_cast<std::uint32_t>(gen()));
    if (std::isfinite(f)) {
      const std::string t = kolve::services::format_real(f);
      float back = 0.0f;
      if ((!kolve::services::parse_real(t, back) || bits_of(back) != bits_of(f)) && ++failures <= 10)
        ADD_FAILURE() << t << " does not read back as itself";
      expect_same_reading(t, failures);
    }
    expect_same_reading(std::to_string(static_cast<std::int64_t>(static_cast<std::int32_t>(gen())) *
                                       (pick(2) ? 1 : 3)),
                        failures);
  }
  // Garbage: random strings over the characters a number is made of.
  const char alphabet[] = "0123456789+-.eE x,";
  for (int k = 0; k < 300000; ++k) {
    std::string s;
    const int n = pick(10);
    for (int i = 0; i < n; ++i) s.push_back(alphabet[pick(static_cast<int>(sizeof alphabet) - 1)]);
    expect_same_reading(s, failures);
  }
  EXPECT_EQ(failures, 0);
}

// ---- Rows --------------------------------------------------------------------

TEST(CliNumberText, RowsOfEveryFormat) {
  using kolve::services::Cell;
  using kolve::cli::Format;
  using kolve::cli::Formatter;
  const std::vector<kolve::services::Field> fields = {{"lat"}, {"kind", true}, {"code"}, {"a_very_long_field_name"},
                                                 {"last", true}};
  const std::vector<Cell> cells = {Cell::real(-12.5f), Cell::text("open"), Cell::integer(-3), Cell::missing(),
                                   Cell::text("x,\"y\"")};
  const std::vector<Cell> short_text = {Cell::real(0.1f), Cell::text("a"), Cell::integer(7),
                                        Cell::real(1e-7f), Cell::text("b")};
  struct Case {
    Format format;
    bool batch;
    const std::vector<Cell>* cells;
    const char* want;
  };
  const Case cases[] = {
      // Numbers right-aligned in 15 columns (or the name's width), words
      // left-aligned in 19, no blanks at the end of the line.
      {Format::table, false, &cells,
       "          -12.5 open                             -3                      - x,\"y\"\n"},
      {Format::table, false, &short_text,
       "    0.100000001 a                                 7         1.00000001e-07 b\n"},
      {Format::csv, false, &cells, "-12.5,open,-3,,x,\"y\"\n"},
      {Format::csv, true, &cells, "-12.5,open,-3,,x,\"y\",\n"},
      {Format::json, false, &cells,
       "{\"lat\": -12.5, \"kind\": \"open\", \"code\": -3, \"a_very_long_field_name\": null, "
       "\"last\": \"x,\\\"y\\\"\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const Formatter f(c.format, fields, c.batch);
    std::string out = "before\n";
    f.row(out, *c.cells);
    EXPECT_EQ(out, std::string("before\n") + c.want);
  }
  // Table numbers of every length right-aligned in columns of 15, of a long
  // name's width (22) and wider than any number is moved in place (40), over
  // more than the row buffer holds at once: each cell is its reference text
  // after the blanks it lacks.
  {
    std::vector<kolve::services::Field> cols;
    std::vector<Cell> row;
    std::string want;
    const char* names[] = {"v", "a_very_long_field_name", "a_name_of_forty_characters_for_the_table"};
    std::mt19937 gen(15);
    for (int k = 0; k < 150; ++k) {
      const char* name = names[k % 3];
      cols.push_back({name});
      // Lengths 1 ("0"...) to 15 ("-1.23456789e-38"), from every magnitude.
      const float v = k % 5 == 0 ? static_cast<float>(k % 10) : from_bits(static_cast<std::uint32_t>(gen()));
      row.push_back(std::isfinite(v) ? Cell::real(v) : Cell::real(-1.17549435e-38f));
      const std::string t = reference_text(row.back().r);
      const std::size_t width = std::max<std::size_t>(15, std::strlen(name));
      if (k) want += ' ';
      want += std::string(width - t.size(), ' ') + t;
    }
    want += '\n';
    std::string out = "before\n";
    Formatter(Format::table, cols, false).row(out, row);
    EXPECT_EQ(out, "before\n" + want);
  }
  // A long row (more text than the row buffer holds at once) comes out whole.
  std::vector<kolve::services::Field> many;
  std::vector<Cell> values;
  std::string want_csv;
  const std::string long_word(700, 'w');
  for (int k = 0; k < 120; ++k) {
    many.push_back({"v"});
    values.push_back(k % 3 == 0 ? Cell::text(long_word.c_str()) : Cell::real(-1.17549435e-38f));
    if (k) want_csv += ',';
    want_csv += k % 3 == 0 ? long_word : "-1.17549435e-38";
  }
  want_csv += '\n';
  std::string out;
  Formatter(Format::csv, many, false).row(out, values);
  const auto diff = std::mismatch(out.begin(), out.end(), want_csv.begin(), want_csv.end());
  EXPECT_TRUE(out == want_csv) << "sizes " << out.size() << " and " << want_csv.size() << ", first difference at "
                               << (diff.first - out.begin());
}

}  // namespace
