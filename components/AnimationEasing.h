#pragma once

#include <array>
#include <cstdint>

// Penner's easing equations. Every function takes the time position t (0 to d), the start
// value b, the change c (the value at t = d is b + c) and the duration d, and keeps no state.
// Each is evaluated one Double operation at a time in a fixed order, so results are
// reproducible to the last bit (the file is built without floating-point contraction).
namespace AnimationEasing {

double linearTween(double t, double b, double c, double d);
double easeInQuad(double t, double b, double c, double d);
double easeOutQuad(double t, double b, double c, double d);
double easeInOutQuad(double t, double b, double c, double d);
double easeInCubic(double t, double b, double c, double d);
double easeOutCubic(double t, double b, double c, double d);
double easeInOutCubic(double t, double b, double c, double d);
double easeInQuart(double t, double b, double c, double d);
double easeOutQuart(double t, double b, double c, double d);
double easeInOutQuart(double t, double b, double c, double d);
double easeInQuint(double t, double b, double c, double d);
double easeOutQuint(double t, double b, double c, double d);
double easeInOutQuint(double t, double b, double c, double d);
double easeInSine(double t, double b, double c, double d);
double easeOutSine(double t, double b, double c, double d);
double easeInOutSine(double t, double b, double c, double d);
double easeInExpo(double t, double b, double c, double d);
double easeOutExpo(double t, double b, double c, double d);
double easeInOutExpo(double t, double b, double c, double d);
double easeInCirc(double t, double b, double c, double d);
double easeOutCirc(double t, double b, double c, double d);
double easeInOutCirc(double t, double b, double c, double d);
// a: amplitude, p: period. easeInElastic takes -1 for an open period, the other two 0;
// an amplitude of 0 or below |c| means amplitude c.
double easeInElastic(double t, double b, double c, double d, double a, double p);
double easeOutElastic(double t, double b, double c, double d, double a, double p);
double easeInOutElastic(double t, double b, double c, double d, double a, double p);
// s: overshoot; -1 means the usual 1.70158.
double easeInBack(double t, double b, double c, double d, double s);
double easeOutBack(double t, double b, double c, double d, double s);
double easeInOutBack(double t, double b, double c, double d, double s);
double easeInBounce(double t, double b, double c, double d);
double easeOutBounce(double t, double b, double c, double d);
double easeInOutBounce(double t, double b, double c, double d);

constexpr int32_t EaseTypeCount = 31;

// The function of type 0..30 (the order above); 0.0 for any other type.
double getEaseValue(int32_t type, double t, double b, double c, double d);

// The names shown for the types, in type order ("LinearTween" ... "EaseInOutBounce").
const std::array<const char*, EaseTypeCount>& DisplayNames();

} // namespace AnimationEasing
