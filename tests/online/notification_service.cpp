// A stand-in for the desktop's notification service in tests: it owns
// org.freedesktop.Notifications on the session bus, writes every Notify and
// CloseNotification to a log (one JSON object per line) and, with --invoke,
// answers each notification by invoking its "default" action and closing
// it, as a player clicking it would.
//   pictora_test_notification_service --log FILE --ready FILE [--invoke]
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Runs a small D-Bus service on a GLib main loop, with one Service in main shared by the callbacks
// through their user data pointer. Once the bus is reached, OnBus exports the object described by
// this XML; when the name is owned, OnName writes the ready file, and from then on OnCall logs and
// answers the clients. The XML must agree with the formats used in OnCall, because GDBus checks
// incoming calls against it before passing them on. The process ends after 120 seconds, or at once
// if the name is lost.
const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// Lives on main's stack for as long as the loop runs, so callbacks and pending answers may hold
// plain pointers to it.
struct Service {
  std::string log;
  std::string ready;
  bool invoke = false;
  // The last id handed out. It is raised before use, so the first notification gets 1, and 0 stays
  // free to mean "replaces nothing".
  guint32 nextId = 0;
  GDBusConnection* connection = nullptr;
};

// Opens and closes the file for each line, so an entry can be read by another process as soon as
// this returns. dump() escapes line breaks, which keeps one object on one line.
void Log(const Service& s, const nlohmann::json& line) { std::ofstream(s.log, std::ios::app) << line.dump() << "\n"; }

// The null destination broadcasts the signal to all listeners. A freshly built args is floating
// and is consumed here, so callers must not release it.
void Emit(Service& s, const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(s.connection, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", signal, args, nullptr);
}

// Allocated for each answered Notify and owned by its timeout, which deletes it; the service is
// only borrowed.
struct Answer {
  Service* service;
  guint32 id;
};

// The action goes out before the close, so a client that forgets a notification once it is closed
// still gets the click. Returning G_SOURCE_REMOVE is essential, as a second run would use the
// deleted answer.
gboolean InvokeAndClose(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  Emit(*answer->service, "ActionInvoked", g_variant_new("(us)", answer->id, "default"));
  Emit(*answer->service, "NotificationClosed", g_variant_new("(uu)", answer->id, 2u));
  delete answer;
  return G_SOURCE_REMOVE;
}

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
  auto& s = *static_cast<Service*>(data);
  if (std::strcmp(method, "GetCapabilities") == 0) {
    // The list must end with a null pointer, since "^as" reads up to it.
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (std::strcmp(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "pictora", "1", "1.2"));
  } else if (std::strcmp(method, "Notify") == 0) {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    // The "&s" strings point into parameters and must not be freed; the iterator and the hints are
    // owned here and are released below.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    nlohmann::json line = {{"call", "Notify"}, {"app", app}, {"summary", summary}, {"body", body}};
    // Set up front so that a call without actions logs an empty array and not a missing field.
    line["actions"] = nlohmann::json::array();
    const gchar* action;
    while (g_variant_iter_next(actions, "&s", &action)) line["actions"].push_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    // A replacement keeps its id and does not advance the counter: new, replace 1, new gives the
    // ids 1, 1, 2.
    const guint32 id = replaces ? replaces : ++s.nextId;
    line["id"] = id;
    // Logged before the reply, so a client that has its answer can count on the line being in the
    // file.
    Log(s, line);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    // The 200 ms let the client receive the id from the reply before signals name it. A
    // replacement starts a timer of its own.
    if (s.invoke) g_timeout_add(200, InvokeAndClose, new Answer{&s, id});
  } else if (std::strcmp(method, "CloseNotification") == 0) {
    guint32 id;
    g_variant_get(parameters, "(u)", &id);
    Log(s, {{"call", "CloseNotification"}, {"id", id}});
    // A null value sends an empty reply, matching the method's lack of output arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    Emit(s, "NotificationClosed", g_variant_new("(uu)", id, 3u));
  }
}

// GDBus calls this before it requests the name, so the object is already in place when clients can
// first find the service.
void OnBus(GDBusConnection* connection, const gchar*, gpointer data) {
  auto& s = *static_cast<Service*>(data);
  s.connection = connection;
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, &s,
                                    nullptr, nullptr);
  // The registration holds its own reference to the interface, so just the local one is dropped.
  g_dbus_node_info_unref(info);
}

// Written once the name is owned, so whoever waits for this file can send calls straight away.
void OnName(GDBusConnection*, const gchar*, gpointer data) {
  std::ofstream(static_cast<Service*>(data)->ready) << "ready\n";
}

// Also called when the bus cannot be reached or another process owns the name. Exiting with 1 ends
// the run early, where otherwise the loop would idle until its timeout.
void OnNameLost(GDBusConnection*, const gchar*, gpointer) { std::exit(1); }

}  // namespace

int main(int argc, char** argv) {
  Service s;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value is ignored, which leaves the path empty and leads to
    // the usage message below.
    if (a == "--log" && i + 1 < argc) s.log = argv[++i];
    if (a == "--ready" && i + 1 < argc) s.ready = argv[++i];
    if (a == "--invoke") s.invoke = true;
  }
  if (s.log.empty() || s.ready.empty()) {
    std::fprintf(stderr, "usage: %s --log FILE --ready FILE [--invoke]\n", argv[0]);
    return 2;
  }
  // Returns at once; the callbacks run from the main loop started below.
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, OnBus, OnName,
                 OnNameLost, &s, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Upper limit on the run, so a service that nobody stops still ends, with exit code 0.
  g_timeout_add_seconds(
      120,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  return 0;
}
