// Threads started with &f, ThreadWait, ThreadSleep/ThreadRaise and timers, with a 16 ms step.
global log;
function worker(x) {
  Debmess("worker argument", x);
  ThreadWait(20);
  Debmess("worker", "after 20 ms");
  ThreadSleep(7);
  Debmess("worker", "raised");
}
function raiser() {
  ThreadWait(50);
  ThreadRaise(7);
}
function main() {
  Debmess("main", "start");
  ThreadStart(1, &worker);
  ThreadStart(3, &raiser);
  ThreadWait(40);
  Debmess("main", "after 40 ms");
  TimerSet(2, 64);
  var n = 0;
  while (n < 7) {
    ThreadNext();
    Debmess("timer", TimerGet(2, 0));
    n += 1;
  }
  Debmess("scaled", TimerGet(2, 100));
  ThreadExit(false);
}
