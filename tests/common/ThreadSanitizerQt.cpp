// Built into the tests under ThreadSanitizer only. Qt from the distribution is built without the
// sanitizer, and the lock that guards a thread's posted-event queue is a futex it cannot see: what a
// thread wrote before it posted a call (invokeMethod) or emitted a signal queued to the GUI thread
// looks unsynchronised to the GUI thread that runs the call. Here each post releases one sync
// object and each queued call the GUI thread takes acquires it, the order the queue's lock gives.
// Only the hand-over itself is modelled: our code on both sides is still checked.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

namespace {
char postedToken;

template <typename Function> Function qtCore(const char *mangled) {
  void *found = dlsym(RTLD_NEXT, mangled);
  if (!found) qFatal("ThreadSanitizer build: %s not found in QtCore", mangled);
  return reinterpret_cast<Function>(found);
}

// Acquires before each queued call reaches an object of the GUI thread (an application event filter
// sees exactly those events).
class QueuedCallAcquire : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MetaCall) __tsan_acquire(&postedToken);
    return false;
  }
};

void installQueuedCallAcquire() {
  QCoreApplication *app = QCoreApplication::instance();
  app->installEventFilter(new QueuedCallAcquire(app));
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installQueuedCallAcquire)

// Our code's calls of these QtCore functions land here first (the program's own definition wins
// at link time) and go on to QtCore's.
bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret) {
  using Real = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);
  static const Real real = qtCore<Real>(
      "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
  __tsan_release(&postedToken);
  return real(object, slot, type, ret);
}

void QMetaObject::activate(QObject *sender, const QMetaObject *meta, int localSignalIndex, void **argv) {
  using Real = void (*)(QObject *, const QMetaObject *, int, void **);
  static const Real real = qtCore<Real>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
  __tsan_release(&postedToken);
  real(sender, meta, localSignalIndex, argv);
}
