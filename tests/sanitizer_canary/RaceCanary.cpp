// A deliberate data race for the ThreadSanitizer build: the program's own code on a thread that Qt starts
// and on the main thread writes one counter without a lock. The run must report it: the proof that the
// list of excused outside libraries does not excuse the program's own code on Qt's threads.
#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

int g_unguarded = 0;

__attribute__((noinline)) void BumpUnguardedCounter() { ++g_unguarded; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::unique_ptr<QThread> thread(QThread::create([] {
    for (int i = 0; i < 1000; ++i) BumpUnguardedCounter();
  }));
  thread->start();
  for (int i = 0; i < 1000; ++i) BumpUnguardedCounter();
  thread->wait();
  return g_unguarded > 0 ? 0 : 1;
}
