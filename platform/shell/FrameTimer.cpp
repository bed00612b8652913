/*
 * Keeps scene time as the seconds of all running spans plus manual advances, and reads the counter
 * through a function pointer that can be replaced.
 */
#include "FrameTimer.h"

namespace {

LONGLONG PerformanceCounter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

LONGLONG PerformanceFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // A non-positive frequency becomes 1, so the constructor's 1.0 / ticksPerSecond never divides by
  // zero.
  return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

}  // namespace

FrameTimer::FrameTimer() : FrameTimer(PerformanceCounter, PerformanceFrequency()) {}

FrameTimer::FrameTimer(Counter counterFunction, LONGLONG ticksPerSecond)
    : counter(counterFunction), secondsPerTick(1.0 / static_cast<double>(ticksPerSecond)) {}

void FrameTimer::Start() {
  if (running) return;
  running = true;
  runStart = counter();
}

void FrameTimer::Stop() {
  if (!running) return;
  // Folding the span in here means time spent stopped is never counted.
  accumulated += static_cast<double>(counter() - runStart) * secondsPerTick;
  running = false;
}

void FrameTimer::Advance(double seconds) { accumulated += seconds; }

double FrameTimer::SceneTime() const {
  double time = accumulated;
  if (running) time += static_cast<double>(counter() - runStart) * secondsPerTick;
  return time;
}

// The first call returns all scene time so far, because lastTaken starts at 0; while the timer is
// stopped it returns 0 unless Advance moved the time.
double FrameTimer::TakeElapsed() {
  const double now = SceneTime();
  const double elapsed = now - lastTaken;
  lastTaken = now;
  return elapsed;
}

double FrameTimer::AbsoluteTime() const { return static_cast<double>(counter()) * secondsPerTick; }
