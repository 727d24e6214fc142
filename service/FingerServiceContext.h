#ifndef SERVICE_FINGERSERVICECONTEXT_H
#define SERVICE_FINGERSERVICECONTEXT_H

#include <QDBusContext>
#include <QObject>

// The object registered on the bus; the service's adaptor hangs below it and
// answers calls with errors through it.
class FingerServiceContext : public QObject, public QDBusContext {
    Q_OBJECT

  public:
    explicit FingerServiceContext(QObject* parent = nullptr);
};

#endif
