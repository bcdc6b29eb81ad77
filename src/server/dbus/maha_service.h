#pragma once

#include <QTimer>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/dbus/bus_call.h"
#include "server/dbus/call_sequencer.h"
#include "server/dbus/member.h"
#include "server/dbus/wizard_object.h"

namespace quorlex {
class ProcessContext;
}

namespace quorlex::dbus {

class BusConnection;

// The server's objects on the bus: the class factory at /Quorlex, every instance of
// clsMahaInterface below /Quorlex/clsMahaInterface and the wizard. It takes every
// method call that reaches the connection (the bus's own Peer interface aside), so
// create it before the bus name is claimed.
class MahaService {
 public:
  // The most instances one peer may hold.
  static constexpr std::size_t kMaxInstancesPerPeer = 16;

  MahaService(ProcessContext& ctx, BusConnection& bus);
  ~MahaService();
  MahaService(const MahaService&) = delete;
  MahaService& operator=(const MahaService&) = delete;

  // Called once the last instance has ended.
  void SetLastReleasedHandler(std::function<void()> handler) { onLastReleased_ = std::move(handler); }
  // Ends every instance, each after the call running now has returned; with none
  // left the last-released handler runs at once.
  void ReleaseAll();
  bool EverCreated() const { return nextId_ > 1; }
  // From now on the factory refuses to create instances: the server is ending.
  void Close() { closing_ = true; }
  WizardObject& Wizard() { return wizard_; }

 private:
  struct Instance {
    std::unique_ptr<clsMahaInterface> object;
    std::string owner;
    bool ownerGone = false;
  };

  static int OnMessage(sd_bus_message* message, void* self, sd_bus_error* error);
  static int OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);
  // Whether the message was a call for the server's objects, now answered or kept.
  bool Handle(sd_bus_message* message);
  void CallFactory(const BusCall& call);
  void CallInstance(const BusCall& call, int id);
  void CallMember(const BusCall& call, int id, const Member& member);
  void CallProperties(const BusCall& call, int id);
  void CallRelease(const BusCall& call, int id);
  void CreateInstance(const BusCall& call);
  // Runs an immediate member's work at once and keeps work that can wait for its
  // turn, refusing it when the caller has too many calls waiting; a template, so that
  // the immediate way wraps nothing.
  template <typename Work>
  void RunInOrder(const BusCall& call, Wait wait, Work&& work);
  void Introspect(const BusCall& call);
  void Release(int id);
  void OwnerGone(const std::string& owner);

  // The introspection document of a path as the caller sees it, and its interfaces
  // and child nodes alone; both empty for a path that names nothing.
  std::string NodeXml(std::string_view path, std::string_view caller) const;
  std::string InnerXml(std::string_view path, std::string_view caller) const;
  // The instance number of an instance path; 0 when the path names none.
  static int InstanceId(std::string_view path);
  // Whether a peer holds an instance that is not being released.
  bool HoldsInstance(const std::string& peer) const;

  ProcessContext& ctx_;
  BusConnection& bus_;
  sd_bus_slot* filter_ = nullptr;
  sd_bus_slot* ownerWatch_ = nullptr;
  std::vector<Member> members_;
  std::unordered_map<std::string_view, const Member*> byName_;
  // Each member's reply codes, by its place in members_.
  std::vector<std::string> outCodes_;
  const Member* startsCalibration_ = nullptr;
  std::map<int, Instance> instances_;
  // Instances per owner, the ones being released included.
  std::unordered_map<std::string, std::size_t> held_;
  int nextId_ = 1;
  bool closing_ = false;
  // The peer whose instance is being created, and whether it left meanwhile.
  std::string creating_;
  bool creatingGone_ = false;
  // Calls are delivered inside the bus's processing, which a wait must not enter;
  // work that can wait therefore starts from a timer.
  QTimer starter_;
  CallSequencer sequencer_;
  std::function<void()> onLastReleased_;

  // The calibration wizard at /Quorlex/Wizard.
  WizardObject wizard_;
};

}  // namespace quorlex::dbus
