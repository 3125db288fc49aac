// kolve._core: the services (the subcommands of the kolve program) as
// functions over numpy arrays.  The registry of services (options,
// defaults, output fields with their units) is handed to the Python layer,
// which builds one function per service from it; the points are evaluated
// by the services' per-point kernels, the same the program runs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/simd_form.h"
#include "services/command.h"
#include "services/fast_cgm_tables.h"
#include "services/model_year.h"
#include "services/point_arrays.h"
#include "services/times.h"
#include "base/calendar.h"
#include "base/generation.h"

namespace py = pybind11;
using namespace kolve::services;

namespace {

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::real: return "real";
    case Kind::integer: return "integer";
    case Kind::flag: return "flag";
    case Kind::year: return "year";
    case Kind::text: return "text";
    default: return "unknown";
  }
}

// A text of the services (a message naming a file, a label) as a Python
// str: a byte that is not UTF-8 (a file name of another encoding) is kept
// as its escape \xNN rather than failing the whole conversion.
py::str python_text(const std::string& s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "backslashreplace");
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

py::object text_or_none(const char* s) {
  if (s == nullptr) return py::none();
  return py::str(s);
}

// The registry: every subcommand with its options and output fields, their
// units and long names.
py::list registry() {
  py::list out;
  for (const Command* c : commands()) {
    py::dict d;
    d["name"] = c->name;
    d["summary"] = c->summary;
    d["description"] = c->description;
    py::list opts;
    for (const OptionInfo& o : c->options) {
      py::dict od;
      od["name"] = o.name;
      od["kind"] = kind_name(o.kind);
      od["default"] = text_or_none(o.def);
      od["help"] = o.help;
      od["point"] = o.point;
      od["optional"] = o.optional;
      od["metavar"] = text_or_none(o.metavar);
      opts.append(od);
    }
    d["options"] = opts;
    py::list fields;
    for (const Field& f : c->fields) {
      py::dict fd;
      fd["name"] = f.name;
      fd["text"] = f.text;
      fd["unit"] = f.unit;
      fd["long_name"] = *f.long_name != '\0' ? f.long_name : f.name;
      fields.append(fd);
    }
    d["fields"] = fields;
    d["model"] = text_or_none(c->model);
    out.append(d);
  }
  return out;
}

const char* error_kind(ServiceError::Kind k) {
  switch (k) {
    case ServiceError::Kind::value: return "value";
    case ServiceError::Kind::usage: return "usage";
    case ServiceError::Kind::point: return "point";
    case ServiceError::Kind::fatal: return "fatal";
    case ServiceError::Kind::cancelled: return "cancelled";
    default: return "none";
  }
}

// A float column handed to numpy without a copy: the array holds a share
// of the block its column is part of.
py::array_t<float> to_numpy(const ResultColumn& c, std::size_t n, std::size_t rows) {
  auto* owned = new std::shared_ptr<float[]>(c.owner());
  py::capsule free_when_done(owned,
                             [](void* p) { delete static_cast<std::shared_ptr<float[]>*>(p); });
  return py::array_t<float>({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(rows)},
                            c.data(), free_when_done);
}

// evaluate(name, points, settings, threads, data_dir): points has one entry
// per option of the subcommand, None or a one-dimensional float64 array of
// the n values of that option; settings maps option names to the values of
// the other options.
py::dict evaluate(const std::string& name, const py::list& points, const py::dict& settings,
                  int threads, const std::string& data_dir) {
  const Command* cmd = find_command(name);
  if (cmd == nullptr) throw py::value_error("no subcommand " + name);
  std::vector<OptionSetting> given;
  for (const auto& item : settings) {
    const std::string key = py::cast<std::string>(item.first);
    OptionSetting s;
    s.option = cmd->index_of(key);
    if (s.option < 0) throw py::value_error("kolve " + name + " has no option " + key);
    const OptionInfo& o = cmd->options[static_cast<std::size_t>(s.option)];
    if (o.kind == Kind::flag) s.on = py::cast<bool>(item.second);
    else if (o.kind == Kind::text) s.text = py::cast<std::string>(item.second);
    else if (o.kind == Kind::year && py::isinstance<py::str>(item.second)) s.text = py::cast<std::string>(item.second);
    else s.number = py::cast<double>(item.second);
    given.push_back(std::move(s));
  }
  py::dict out;
  Invocation inv;
  try {
    inv = invocation_of(*cmd, given, threads, data_dir);
  } catch (const UsageError& e) {
    py::object option = py::none();
    if (e.option() >= 0) option = py::str(cmd->options[static_cast<std::size_t>(e.option())].name);
    out["error"] = py::make_tuple("usage", 0, option, python_text(e.what()));
    out["rows"] = 0;
    out["columns"] = py::dict();
    out["integer"] = py::dict();
    out["labels"] = py::dict();
    out["warnings"] = py::list();
    return out;
  }

  std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>> keep;
  std::vector<py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>> keep_dates;
  std::vector<const double*> values(cmd->options.size(), nullptr);
  std::vector<const std::int64_t*> dates(cmd->options.size(), nullptr);
  std::size_t n = 0;
  bool have_n = false;
  if (points.size() != cmd->options.size())
    throw py::value_error("points: one entry per option of kolve " + name);
  for (std::size_t k = 0; k < cmd->options.size(); ++k) {
    if (points[k].is_none()) continue;
    if (py::isinstance<py::tuple>(points[k])) {  // ("dates", microseconds since 1970)
      auto a = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(
          py::cast<py::tuple>(points[k])[1]);
      if (!a || a.ndim() != 1) throw py::value_error("points: one-dimensional arrays");
      const auto len = static_cast<std::size_t>(a.shape(0));
      if (have_n && len != n) throw py::value_error("points: arrays of one length");
      n = len;
      have_n = true;
      dates[k] = a.data();
      keep_dates.push_back(std::move(a));
      continue;
    }
    auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(points[k]);
    if (!a || a.ndim() != 1) throw py::value_error("points: one-dimensional arrays");
    const auto len = static_cast<std::size_t>(a.shape(0));
    if (have_n && len != n) throw py::value_error("points: arrays of one length");
    n = len;
    have_n = true;
    values[k] = a.data();
    keep.push_back(std::move(a));
  }
  if (!have_n) n = 1;

  ArrayResult r;
  {
    py::gil_scoped_release unlocked;
    // Ctrl-C stops a long call (a CGM grid takes about 10 ms a point).
    r = evaluate_arrays(
        inv, n, values,
        [] {
          py::gil_scoped_acquire locked;
          return PyErr_CheckSignals() == 0;
        },
        dates);
  }
  if (r.error.kind == ServiceError::Kind::cancelled) {
    if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }

  out["rows"] = r.rows;
  py::dict columns, integer, labels;
  for (std::size_t k = 0; k < cmd->fields.size(); ++k) {
    const Field& f = cmd->fields[k];
    if (r.error.kind == ServiceError::Kind::none && !r.present[k]) continue;
    if (f.text) {
      py::list texts;
      for (const std::string& t : r.labels[k]) texts.append(python_text(t));
      labels[f.name] = texts;
      continue;
    }
    if (r.error.kind == ServiceError::Kind::none) columns[f.name] = to_numpy(r.column[k], n, r.rows);
    integer[f.name] = static_cast<bool>(r.integer[k]);
  }
  out["columns"] = columns;
  out["integer"] = integer;
  out["labels"] = labels;
  if (r.error.kind == ServiceError::Kind::none) {
    out["error"] = py::none();
  } else {
    py::object option = py::none();
    if (r.error.option >= 0) option = py::str(cmd->options[static_cast<std::size_t>(r.error.option)].name);
    out["error"] = py::make_tuple(error_kind(r.error.kind), r.error.index, option, python_text(r.error.message));
  }
  py::list warnings;
  for (const ArrayWarning& w : r.warnings) {
    py::object first = py::none();
    if (w.first != static_cast<std::size_t>(-1)) first = py::int_(w.first);
    warnings.append(py::make_tuple(python_text(w.message), first, w.count));
  }
  out["warnings"] = warnings;
  return out;
}

// The unit and long name of an option's values as an axis of a result, or
// None.
py::object axis_of(const std::string& option) {
  const Quantity* q = axis_quantity(option);
  if (q == nullptr) return py::none();
  return py::make_tuple(q->unit, q->long_name);
}

using Instants = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// Decimal years of instants (the library's calendar, as kolve computes the
// year of a date), 64-bit.
py::array_t<double> decimal_years(const Instants& us) {
  py::array_t<double> out(us.request().shape);
  const std::int64_t* in = us.data();
  double* o = out.mutable_data();
  for (py::ssize_t i = 0; i < us.size(); ++i) o[i] = kolve::decimal_year(date_time_of_instant(in[i]));
  return out;
}

// Calendar years of instants, for the options that take whole years.
py::array_t<double> calendar_years(const Instants& us) {
  py::array_t<double> out(us.request().shape);
  const std::int64_t* in = us.data();
  double* o = out.mutable_data();
  for (py::ssize_t i = 0; i < us.size(); ++i) o[i] = kolve::calendar_year(date_time_of_instant(in[i]));
  return out;
}

// The instants of date texts read by the program's one grammar (a blank or
// T, fractions of a second, Z and offsets converted to UTC), so that a text
// gives Python the instant it gives the program.  Raises ValueError with
// the program's reason for the first text that is not a date.
py::array_t<std::int64_t> instants_of_texts(const std::vector<std::string>& texts) {
  py::array_t<std::int64_t> out(static_cast<py::ssize_t>(texts.size()));
  std::int64_t* o = out.mutable_data();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    kolve::DateTime t;
    if (const std::string why = parse_date_time(texts[i], t); !why.empty()) throw py::value_error(why);
    o[i] = instant_of(t);
  }
  return out;
}

kolve::Generation generation_named(const std::string& model) {
  const auto g = kolve::generation_from_name(model);
  if (!g) throw py::value_error("no coefficient set " + model);
  return *g;
}

// The --fast tables of a generation and calendar year as the cache file's
// bytes, had as a run has them, and the warnings of having them.
py::tuple cgm_tables_file(const std::string& model, int year, const std::string& cache) {
  std::vector<std::string> warnings;
  std::string content;
  {
    py::gil_scoped_release free;  // a build takes seconds on all cores
    content = fast_cgm_table_file(generation_named(model), year, cache, warnings);
  }
  py::list w;
  for (const std::string& s : warnings) w.append(python_text(s));
  return py::make_tuple(py::bytes(content), w);
}

// Tables shipped from another process, checked and kept for this one's runs.
void cgm_tables_receive(const std::string& model, int year, const std::string& cache,
                        const py::bytes& content) {
  std::string bytes = content;
  py::gil_scoped_release free;
  receive_fast_cgm_tables(generation_named(model), year, cache, bytes);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The kolve subcommands over numpy arrays (the compiled core of the kolve package).";
  m.def("cgm_tables_file", &cgm_tables_file, py::arg("model"), py::arg("year"), py::arg("cache"),
        "The cgm --fast tables of model and calendar year as cache-file bytes, and the warnings.");
  m.def("cgm_tables_receive", &cgm_tables_receive, py::arg("model"), py::arg("year"), py::arg("cache"),
        py::arg("content"),
        "Keeps cgm --fast tables shipped as cache-file bytes for this process's runs.");
  // A mistyped KOLVE_SIMD: said once at import (the kernels run the widest
  // form the processor has, whose numbers are those of every form).
  if (const kolve::SimdRequest simd = kolve::simd_request(); simd.set && !simd.known)
    py::module_::import("warnings")
        .attr("warn")("KOLVE_SIMD='" + simd.text +
                          "' is not a vector form: scalar, avx2 or avx512; the widest form the "
                          "processor has is used",
                      py::module_::import("builtins").attr("RuntimeWarning"));
  m.def("commands", &registry, "The subcommands: name, summary, description, options and fields.");
  m.def("evaluate", &evaluate, py::arg("name"), py::arg("points"), py::arg("settings"),
        py::arg("threads"), py::arg("data_dir"),
        "Evaluates a subcommand over points (see the kolve package for the wrappers).");
  m.def("axis_quantity", &axis_of, py::arg("option"),
        "(units, long_name) of an option's values as an axis of a result, or None.");
  m.def("default_data_dir", &default_data_directory,
        "The field-model directory kolve uses without --data.");
  m.def("looks_like_data_dir", &is_data_directory, py::arg("dir"),
        "True when dir holds a readable igrf2015.dat.");
  m.def("decimal_year", &decimal_years, py::arg("microseconds"),
        "Decimal years (64-bit) of instants in microseconds since 1970-01-01 UT (with the fraction of a second).");
  m.def("instants", &instants_of_texts, py::arg("texts"),
        "Instants (microseconds since 1970-01-01 UTC) of date texts, read as the kolve program reads them.");
  m.def("calendar_year", &calendar_years, py::arg("microseconds"),
        "Calendar years of instants in microseconds since 1970-01-01 UT.");
  m.def("hardware_threads", [] { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); },
        "The number of cores (the default thread count).");
}
