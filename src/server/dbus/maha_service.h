#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/dbus/call_sequencer.h"
#include "server/dbus/member.h"
#include "server/dbus/wizard_object.h"

namespace quorlex {
class ProcessContext;
}

namespace quorlex::dbus {

// The server's objects on the bus: the class factory at /Quorlex and every instance
// of clsMahaInterface below /Quorlex/clsMahaInterface. Register it at the factory
// path with sub-paths, before the bus name is claimed.
class MahaService : public QDBusVirtualObject {
 public:
  MahaService(ProcessContext& ctx, const QDBusConnection& bus);
  ~MahaService() override;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

  // Called once the last instance has ended.
  void SetLastReleasedHandler(std::function<void()> handler) { onLastReleased_ = std::move(handler); }
  // Ends every instance, each after the call running now has returned; with none
  // left the last-released handler runs at once.
  void ReleaseAll();
  bool EverCreated() const { return nextId_ > 1; }
  // From now on the factory refuses to create instances: the server is ending.
  void Close() { closing_ = true; }

 private:
  struct Instance {
    std::unique_ptr<clsMahaInterface> object;
    QString owner;
    bool ownerGone = false;
  };

  void CallFactory(const QDBusMessage& call);
  void CallInstance(const QDBusMessage& call, int id);
  void CallMember(const QDBusMessage& call, int id, const Member& member);
  void CallProperties(const QDBusMessage& call, int id);
  void CallRelease(const QDBusMessage& call, int id);
  // Runs an immediate member's work at once and work that can wait in its turn; a
  // template, so that the immediate way wraps nothing.
  template <typename Work>
  void RunInOrder(const QDBusMessage& call, Wait wait, Work&& work);
  void Start(std::function<void()> work);
  void Introspect(const QDBusMessage& call);
  void Release(int id);
  void OwnerGone(const QString& owner);

  void Reply(const QDBusMessage& call, const QVariantList& values);
  void Fail(const QDBusMessage& call, const QString& errorName, const QString& text);
  // The introspection document of a path, and its interfaces and child nodes alone;
  // both empty for a path that names nothing.
  std::string NodeXml(const QString& path) const;
  std::string InnerXml(const QString& path) const;
  // The instance number of an instance path; 0 when the path names none.
  int InstanceId(const QString& path) const;
  // Whether a peer holds an instance that is not being released.
  bool HoldsInstance(const QString& peer) const;

  ProcessContext& ctx_;
  QDBusConnection bus_;
  std::vector<Member> members_;
  QHash<QString, const Member*> byName_;
  std::map<int, Instance> instances_;
  int nextId_ = 1;
  bool closing_ = false;
  // Calls are delivered inside the event that carried them, and a wait there does not
  // see the calls that arrive later; work that can wait therefore starts from a timer.
  QTimer starter_;
  CallSequencer sequencer_;
  QDBusServiceWatcher owners_;
  std::function<void()> onLastReleased_;

  // The calibration wizard at /Quorlex/Wizard.
  WizardObject wizard_;
};

}  // namespace quorlex::dbus
