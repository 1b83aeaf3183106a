/*
 * Looks at and acts on windows of other programs as an ordinary X client, and records title
 * changes as they pass through the X server. The free functions each open a connection for the
 * call, ask or send one thing, and close it on return; without a display they give back a zero,
 * empty or false result. The recorder instead holds two connections and a thread for its whole
 * life. Its callback appends titles to the shared state under a mutex while the test thread reads
 * them, so the destructor must stop the recording and join the thread before it closes anything.
 */
#include "support/x11_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <cstring>

namespace x11 {

namespace {

// One connection per call: the helpers run while the program under test
// owns its own.
struct Connection {
    Connection() : display(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
    Display* display;
};

// A property's items (8-bit bytes or 32-bit cardinals widened to long by Xlib).
template <typename T>
std::vector<T> ReadProperty(Display* display, Window window, const char* name, Atom type) {
    std::vector<T> items;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Atom property = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, False, type, &actualType, &format, &count, &after,
                           &data) != Success)
        return items;
    // A missing property or one of another type still returns Success, so the type is compared
    // before the items are used.
    if (data && actualType == type) {
        if (format == 8) {
            items.assign(data, data + count);
        } else if (format == 32) {
            // Xlib hands over format 32 items as an array of long, even where long has 64 bits, so
            // stepping through them as 32-bit values would read wrong items.
            const long* longs = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<T>(longs[i]));
        }
    }
    if (data) XFree(data);
    return items;
}

// IsViewable also needs every ancestor to be mapped, so a mapped window inside a hidden frame does
// not count.
bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// `other`: any process but `pid`.
Window Search(Display* display, Window parent, int pid, int depth, bool other = false) {
    Window root, parentOut, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        std::vector<unsigned long> pids = ReadProperty<unsigned long>(display, children[i], "_NET_WM_PID", XA_CARDINAL);
        // The comparison with `other` flips the match: for pid 10, a window of process 12 gives
        // false != true and is taken when `other` is set. A window without _NET_WM_PID matches in
        // neither mode.
        if (!pids.empty() && (static_cast<int>(pids[0]) == pid) != other && Viewable(display, children[i]) &&
            !ReadProperty<unsigned char>(display, children[i], "_NET_WM_NAME",
                                         XInternAtom(display, "UTF8_STRING", False))
                 .empty())
            found = children[i];
        else if (depth > 0) found = Search(display, children[i], pid, depth - 1, other);
    }
    if (children) XFree(children);
    return found;
}

} // namespace

WindowId FindWindowOfProcess(int pid) {
    Connection c;
    if (!c.display) return 0;
    // Depth 1 covers the root's children and their children, enough for a program window inside
    // one frame.
    return Search(c.display, DefaultRootWindow(c.display), pid, 1);
}

WindowId FindWindowOfAnotherProcess(int pid) {
    Connection c;
    if (!c.display) return 0;
    return Search(c.display, DefaultRootWindow(c.display), pid, 1, true);
}

std::optional<WindowGeometry> GetGeometry(WindowId window) {
    Connection c;
    if (!c.display) return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(c.display, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child;
    // The attributes give x and y relative to the parent, which may be a window manager's frame,
    // so the window's own origin is translated to root coordinates instead.
    XTranslateCoordinates(c.display, window, DefaultRootWindow(c.display), 0, 0, &x, &y, &child);
    return WindowGeometry {x, y, attributes.width, attributes.height};
}

std::string GetTitle(WindowId window) {
    Connection c;
    if (!c.display) return {};
    std::vector<unsigned char> bytes =
        ReadProperty<unsigned char>(c.display, window, "_NET_WM_NAME", XInternAtom(c.display, "UTF8_STRING", False));
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint32_t> GetIcon(WindowId window) {
    Connection c;
    if (!c.display) return {};
    return ReadProperty<uint32_t>(c.display, window, "_NET_WM_ICON", XA_CARDINAL);
}

// True means that the request was sent, not that the window closed; the program may answer later
// or not at all.
bool SendCloseRequest(WindowId window) {
    Connection c;
    if (!c.display) return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(c.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(c.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(c.display, window, False, NoEventMask, &event);
    XFlush(c.display);
    return true;
}

bool ResizeWindow(WindowId window, int width, int height) {
    Connection c;
    if (!c.display) return false;
    XResizeWindow(c.display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(c.display);
    return true;
}

bool WindowManagerRunning() {
    Connection c;
    if (!c.display) return false;
    return !ReadProperty<unsigned long>(c.display, DefaultRootWindow(c.display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                .empty();
}

// Shared by the recorder and its thread. RECORD needs two connections because enabling the context
// blocks `data` until the recording ends, and `control` must stay free to end it. `titles` is
// guarded by `mutex`.
struct TitleRecorder::State {
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    Atom netWmName = None;
    mutable std::mutex mutex;
    std::vector<std::pair<WindowId, std::string>> titles;
    std::atomic<bool>* started = nullptr;
};

namespace {

// Runs on the recording thread, inside XRecordEnableContext. The start-of-data message is what
// turns Recording() true.
void OnRecorded(XPointer closure, XRecordInterceptData* intercepted) {
    auto* state = reinterpret_cast<TitleRecorder::State*>(closure);
    if (intercepted->category == XRecordStartOfData) state->started->store(true);
    if (intercepted->category == XRecordFromClient && intercepted->data_len * 4 >= sizeof(xChangePropertyReq)) {
        xChangePropertyReq request;
        std::memcpy(&request, intercepted->data, sizeof request);
        if (request.reqType == X_ChangeProperty && request.property == state->netWmName && request.format == 8) {
            size_t available = intercepted->data_len * 4 - sizeof request;
            // data_len counts 4-byte units, so the request is padded: the title "abc" comes as 28
            // bytes, a 24-byte header and 4 more, of which nUnits keeps 3. The minimum stops a
            // length larger than the received data from reading past it.
            size_t length = std::min<size_t>(request.nUnits, available);
            std::string title(reinterpret_cast<const char*>(intercepted->data) + sizeof request, length);
            std::lock_guard lock(state->mutex);
            state->titles.push_back({request.window, title});
        }
    }
    XRecordFreeData(intercepted);
}

} // namespace

TitleRecorder::TitleRecorder() : state_(std::make_unique<State>()) {
    state_->started = &started_;
    state_->control = XOpenDisplay(nullptr);
    state_->data = XOpenDisplay(nullptr);
    int major = 0, minor = 0;
    // An early return leaves Recording() false, and the destructor closes whichever connection did
    // open.
    if (!state_->control || !state_->data || !XRecordQueryVersion(state_->control, &major, &minor)) return;
    state_->netWmName = XInternAtom(state_->control, "_NET_WM_NAME", False);
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = range->core_requests.last = X_ChangeProperty;
    XRecordClientSpec clients = XRecordAllClients;
    state_->context = XRecordCreateContext(state_->control, 0, &clients, 1, &range, 1);
    XFree(range);
    // The context must exist in the server before the other connection names it, and requests on
    // two connections have no order between them without this round trip.
    XSync(state_->control, False);
    if (!state_->context) return;
    State* state = state_.get();
    thread_ = std::thread(
        [state] { XRecordEnableContext(state->data, state->context, OnRecorded, reinterpret_cast<XPointer>(state)); });
    // Waiting for the start means that titles set after the constructor returns are recorded.
    // After ten seconds it gives up and Recording() stays false.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started_.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TitleRecorder::~TitleRecorder() {
    if (state_->context) {
        // Disabling the context through `control` makes the blocked call on `data` return, so the
        // join below can finish; freeing and closing have to wait for that join because the thread
        // uses both until then.
        XRecordDisableContext(state_->control, state_->context);
        XSync(state_->control, False);
    }
    if (thread_.joinable()) thread_.join();
    if (state_->context) XRecordFreeContext(state_->control, state_->context);
    if (state_->data) XCloseDisplay(state_->data);
    if (state_->control) XCloseDisplay(state_->control);
}

std::vector<std::string> TitleRecorder::TitlesOf(WindowId window) const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> titles;
    for (const auto& [id, title] : state_->titles)
        if (id == window) titles.push_back(title);
    return titles;
}

} // namespace x11
