// A private X display with a window manager, for the few tests whose fault shows only where a window manager
// stacks and frames the windows: Xvfb on a display number it picks itself, openbox managing it. Such a test
// runs its body again in a child process of the same binary on that display (runInWindowManagerSession);
// the child is told by OK_WM_SESSION and runs the body itself. Without Xvfb or openbox, or when either does
// not start, the test is skipped and says why.
//
// Checks of the window manager's view read the X server directly through xcb: the stacking order the window
// manager publishes, the transient-for hint and the place of a window. Clicks the window manager must see
// (it raises the window clicked into) go through the server's XTEST extension, as a real mouse's would.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oktest {

// True in the child process that runs a test's body on the window manager's display.
inline bool insideWindowManagerSession() { return qEnvironmentVariableIsSet("OK_WM_SESSION"); }

// A connection of the test's own to an X display, with the few reads the checks need.
class XDisplay {
public:
    explicit XDisplay(const QByteArray& name = QByteArray()) {
        m_connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &m_screen);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    ~XDisplay() {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isOpen() const { return m_connection != nullptr; }

    xcb_window_t root() const {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screen && it.rem; ++i)
            xcb_screen_next(&it);
        return it.data ? it.data->root : 0;
    }

    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // The 32-bit values of a property of the given type (CARDINAL for a process id, ATOM for a window type).
    std::vector<uint32_t> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        std::vector<uint32_t> result;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            result.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return result;
    }
    // The 32-bit window values of a property (a list of windows, or one).
    std::vector<xcb_window_t> windows(xcb_window_t window, xcb_atom_t property) const {
        return values(window, property, XCB_ATOM_WINDOW);
    }
    // A window's title as the window manager shows it (_NET_WM_NAME).
    QString title(xcb_window_t window) const {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 4096), nullptr);
        QString result;
        if (reply && reply->format == 8)
            result = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                       xcb_get_property_value_length(reply));
        std::free(reply);
        return result;
    }
    // The size of a window's own area, as the X server has it.
    std::optional<QSize> size(xcb_window_t window) const {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        std::optional<QSize> result;
        if (reply)
            result = QSize(reply->width, reply->height);
        std::free(reply);
        return result;
    }

    // The window manager's clients from the bottom of the stack to its top.
    std::vector<xcb_window_t> stackingOrder() const {
        return windows(root(), atom("_NET_CLIENT_LIST_STACKING"));
    }
    // The window a window is transient for (its WM_TRANSIENT_FOR hint), 0 when it has none.
    xcb_window_t transientFor(xcb_window_t window) const {
        const std::vector<xcb_window_t> values = windows(window, XCB_ATOM_WM_TRANSIENT_FOR);
        return values.empty() ? 0 : values.front();
    }
    // The top-left corner of a window's own area on the screen, as the X server has it.
    std::optional<QPoint> rootPosition(xcb_window_t window) const {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0), nullptr);
        std::optional<QPoint> result;
        if (reply)
            result = QPoint(reply->dst_x, reply->dst_y);
        std::free(reply);
        return result;
    }
    // The frame the window manager has put around a window, as it publishes it (_NET_FRAME_EXTENTS); none
    // before it has.
    std::optional<QMargins> frameExtents(xcb_window_t window) const {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        std::optional<QMargins> result;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            // left, right, top, bottom
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            result = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
        std::free(reply);
        return result;
    }
    // True when a window manager has announced itself on the display.
    bool hasWindowManager() const { return !windows(root(), atom("_NET_SUPPORTING_WM_CHECK")).empty(); }

    // A left click at a point of the screen, made by the X server as if the mouse did it: the pointer goes
    // there, the button is pressed and released. Returns once the server has taken the three events; false
    // when it has no XTEST extension.
    bool click(QPoint at) const {
        static xcb_extension_t xtest = {"XTEST", 0};
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xtest);
        if (!extension || !extension->present)
            return false;
        constexpr uint8_t kMotionNotify = 6, kButtonPress = 4, kButtonRelease = 5;
        fakeInput(&xtest, kMotionNotify, 0, at);
        fakeInput(&xtest, kButtonPress, 1, at);
        fakeInput(&xtest, kButtonRelease, 1, at);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return true;
    }

private:
    // XTEST's FakeInput request (minor opcode 2): one input event of the given type at a root position.
    void fakeInput(xcb_extension_t* xtest, uint8_t type, uint8_t detail, QPoint at) const {
        struct Request {
            uint8_t major, minor;
            uint16_t length;
            uint8_t type, detail;
            uint8_t pad0[2];
            uint32_t time;
            xcb_window_t root;
            uint8_t pad1[8];
            int16_t rootX, rootY;
            uint8_t pad2[7];
            uint8_t deviceId;
        } request{};
        static_assert(sizeof(Request) == 36, "the FakeInput request is 36 bytes");
        request.type = type;
        request.detail = detail;
        request.root = root();
        request.rootX = int16_t(at.x());
        request.rootY = int16_t(at.y());
        const xcb_protocol_request_t info = {2, xtest, 2, 1};
        iovec parts[4] = {};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        xcb_send_request(m_connection, 0, parts + 2, &info);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection = nullptr;
    int m_screen = 0;
};

// Where `window` lies in the stacking order (higher is nearer the top), -1 when the window manager does not
// list it.
inline int stackPosition(const std::vector<xcb_window_t>& order, xcb_window_t window) {
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == window)
            return int(i);
    return -1;
}

// Xvfb and openbox for the time of one test; both are ended by their own process ids when it goes.
class WindowManagerSession {
public:
    ~WindowManagerSession() {
        for (QProcess* process : {m_windowManager.get(), m_server.get()})
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(10000);
                }
            }
    }

    // Starts the display and the window manager; on failure returns false with the reason.
    bool start(QString* reason) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (xvfb.isEmpty() || openbox.isEmpty()) {
            *reason = QStringLiteral("no %1 to run it under (scripts/install-deps.sh installs it)")
                          .arg(xvfb.isEmpty() ? "Xvfb" : "openbox");
            return false;
        }
        if (!m_home.isValid()) {
            *reason = QStringLiteral("no temporary folder for the window manager");
            return false;
        }
        // Xvfb picks a free display number and writes it to its standard output once it takes connections.
        m_server = std::make_unique<QProcess>();
        m_server->setProgram(xvfb);
        m_server->setArguments({"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        m_server->setProcessChannelMode(QProcess::SeparateChannels);
        m_server->start();
        QByteArray number;
        const QDeadlineTimer serverDeadline(30000);
        while (!number.contains('\n') && !serverDeadline.hasExpired() && m_server->state() != QProcess::NotRunning) {
            m_server->waitForReadyRead(200);
            number += m_server->readAllStandardOutput();
        }
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (!ok) {
            *reason = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server->readAllStandardError());
            return false;
        }
        m_display = ":" + QByteArray::number(display);

        // openbox with a home of its own, so no configuration of whoever runs the tests is read.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLatin1(m_display));
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        environment.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
        environment.insert("XDG_DATA_HOME", m_home.path() + "/data");
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessEnvironment(environment);
        m_windowManager->setProgram(openbox);
        m_windowManager->setArguments({"--sm-disable"});
        m_windowManager->setProcessChannelMode(QProcess::MergedChannels);
        m_windowManager->start();
        XDisplay x(m_display);
        if (!x.isOpen()) {
            *reason = QStringLiteral("no connection to Xvfb on ") + QString::fromLatin1(m_display);
            return false;
        }
        const QDeadlineTimer managerDeadline(30000);
        while (!x.hasWindowManager() && !managerDeadline.hasExpired() &&
               m_windowManager->state() != QProcess::NotRunning)
            QThread::msleep(50);
        if (!x.hasWindowManager()) {
            *reason = QStringLiteral("openbox did not start: ") +
                      QString::fromLocal8Bit(m_windowManager->readAll());
            return false;
        }
        return true;
    }

    const QByteArray& display() const { return m_display; }

    // Runs the test `name` (Suite.Test) of this binary on the display; its exit code, with its output.
    int runTest(const QString& name, QString* output) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLatin1(m_display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("OK_WM_SESSION", "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + name});
        if (!child.waitForFinished(50000)) {
            child.kill();
            child.waitForFinished(10000);
            *output = QString::fromLocal8Bit(child.readAll()) + "\n(ended: it did not finish)";
            return -1;
        }
        *output = QString::fromLocal8Bit(child.readAll());
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QByteArray m_display;
};

// In the test's own process: starts a window-manager session and runs the current test's body there, as a
// child, reporting its failure here; skips when no session can be started. Returns without effect in the child.
inline void runInWindowManagerSession() {
    if (insideWindowManagerSession())
        return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(test->test_suite_name()) + "." + QString::fromLatin1(test->name());
    WindowManagerSession session;
    QString reason;
    if (!session.start(&reason))
        GTEST_SKIP() << "needs a window manager: " << reason.toStdString();
    QString output;
    const int code = session.runTest(name, &output);
    EXPECT_EQ(code, 0) << "under openbox on " << session.display().constData() << ":\n" << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace oktest
