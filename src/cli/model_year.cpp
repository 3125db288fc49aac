#include "cli/model_year.h"

#include "cli/command.h"
#include "cli/numbers.h"
#include "igrf/field_model.h"

namespace kolve::cli {

namespace {
thread_local bool tl_ready = false;
thread_local float tl_year = 0.0f;

constexpr float kFirst = 1945.0f, kLast = 2020.0f, kMargin = 10.0f;
}  // namespace

void use_field_model_year(float year, Emitter& em) {
  if (!(year >= kFirst - kMargin && year <= kLast + kMargin))
    throw PointError("year " + format_real(year) +
                     " is outside 1935 to 2030: the field-model files cover 1945 to 2020");
  if (year < kFirst || year > kLast)
    em.warn("year " + format_real(year) +
            " is outside 1945 to 2020 of the field-model files: the coefficients are extrapolated");
  if (tl_ready && tl_year == year) return;
  tl_ready = false;
  initize();
  float dimo = 0.0f;
  feldcof(year, dimo);
  tl_year = year;
  tl_ready = true;
}

void forget_field_model_year() { tl_ready = false; }

}  // namespace kolve::cli
