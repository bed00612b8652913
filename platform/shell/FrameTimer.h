// Scene time from the high-resolution performance counter. The clock can be
// replaced so that the arithmetic is testable without waiting.
#pragma once

#include <windows.h>

class FrameTimer {
 public:
  using Counter = LONGLONG (*)();

  FrameTimer();  // QueryPerformanceCounter
  FrameTimer(Counter counter, LONGLONG ticksPerSecond);

  void Start();
  void Stop();
  bool Running() const { return running; }
  // Moves the scene time on by a fixed step (used while stopped for single steps).
  void Advance(double seconds);
  // Scene time: running time since the first start plus the advances.
  double SceneTime() const;
  // Scene time that passed since the previous call.
  double TakeElapsed();
  // Wall-clock seconds, for frame rates.
  double AbsoluteTime() const;

 private:
  Counter counter;
  double secondsPerTick;
  bool running = false;
  LONGLONG runStart = 0;
  double accumulated = 0.0;
  double lastTaken = 0.0;
};
