// The single-instance channel between two starts, and the event filter of real-time playback.
#include "engine/mp_settings.h"
#include "program/HDRApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Owner and sender of one channel in this process; the segment key lives in a private temporary folder.
class ChannelTest : public testing::Test {
  protected:
    void SetUp() override {
        previousTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        key_ = HDRApplication::segmentKey("OK_CHANNEL_TEST");
        ASSERT_TRUE(owner_.open(key_));
        ASSERT_TRUE(sender_.attach(key_));
    }
    void TearDown() override { qputenv("TMPDIR", previousTmp_); }

    // Polls once and returns the messages emitted.
    QStringList pollOnce() {
        QStringList got;
        auto connection = QObject::connect(&owner_, &CInstanceChannel::messageAvailable,
                                           [&](const QString& message) { got << message; });
        owner_.poll();
        QObject::disconnect(connection);
        return got;
    }

    QTemporaryDir tmp_;
    QByteArray previousTmp_;
    QString key_;
    CInstanceChannel owner_;
    CInstanceChannel sender_;
};

TEST_F(ChannelTest, MessagesArriveAsTheSenderWroteThem) {
    // Nothing waiting: nothing emitted.
    EXPECT_TRUE(pollOnce().isEmpty());

    // An empty hand-over is still a message.
    ASSERT_TRUE(sender_.send(QString()));
    EXPECT_EQ(pollOnce(), QStringList{QString()});
    EXPECT_TRUE(pollOnce().isEmpty()) << "the state must be idle after a pick-up";

    // Of two sends within one poll period the later arrives.
    sender_.send("/d/first.jpg");
    sender_.send("/d/second.jpg");
    EXPECT_EQ(pollOnce(), QStringList{"/d/second.jpg"});

    // A shorter message after a longer one arrives intact: the old bytes behind its end do not count.
    sender_.send("/a/very/long/path/with/many/parts.tif");
    pollOnce();
    sender_.send("/b.png");
    EXPECT_EQ(pollOnce(), QStringList{"/b.png"});

    // Non-ASCII text survives as UTF-8.
    sender_.send(QString::fromUtf8("/Bilder/Übersicht ä.jpg"));
    EXPECT_EQ(pollOnce(), QStringList{QString::fromUtf8("/Bilder/Übersicht ä.jpg")});
}

TEST_F(ChannelTest, ALongMessageIsCutAtTheSegmentAndAnyStateByteCounts) {
    const QString longText(5000, QLatin1Char('x'));
    ASSERT_TRUE(sender_.send(longText));
    const QStringList got = pollOnce();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.first(), QString(CInstanceChannel::kSize - 1, QLatin1Char('x')));

    // A state byte other than "1" written by another sender counts as a message too.
    QSharedMemory raw;
    raw.setKey(key_);
    ASSERT_TRUE(raw.attach());
    raw.lock();
    std::memcpy(raw.data(), "7abc", 5);
    raw.unlock();
    EXPECT_EQ(pollOnce(), QStringList{"abc"});
    raw.detach();
}

TEST(SingleInstance, TheLockDecidesTheOwnerAndAStaleSegmentIsTakenOver) {
    QTemporaryDir tmp;
    const QByteArray previousTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const QString key = HDRApplication::segmentKey("OK_STALE_TEST");
    {
        // A segment with a message nobody picked up, as a crashed owner leaves it.
        CInstanceChannel leftover;
        ASSERT_TRUE(leftover.open(key));
        CInstanceChannel sender;
        ASSERT_TRUE(sender.attach(key));
        sender.send("old");
        // The new owner attaches to it and marks it idle: the stale text is not delivered.
        CInstanceChannel owner;
        ASSERT_TRUE(owner.open(key));
        QSignalSpy spy(&owner, &CInstanceChannel::messageAvailable);
        owner.poll();
        EXPECT_EQ(spy.count(), 0);
        sender.send("new");
        owner.poll();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), "new");
    }
    // Without an owner a sender finds no segment.
    CInstanceChannel lonely;
    EXPECT_FALSE(lonely.attach(key));
    EXPECT_FALSE(lonely.send("x"));
    qputenv("TMPDIR", previousTmp);
}

// ---- the playback filter -----------------------------------------------------------------------------------

// A line edit that records the keys it receives.
class KeyRecorder : public QLineEdit {
  public:
    QList<int> keys;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys << event->key();
        QLineEdit::keyPressEvent(event);
    }
};

// Applies the application's playback filter to every event of this test application.
class PlaybackFilter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override { return HDRApplication::filterPlaybackEvent(event); }
};

class PlaybackTest : public testing::Test {
  protected:
    void SetUp() override {
        MP_UI_SetPlayback(0);
        MP_UI_SetPlaybackStop(0);
        edit_ = new KeyRecorder;
        edit_->resize(200, 30);
        edit_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit_));
        edit_->activateWindow();
        edit_->setFocus();
        QApplication::processEvents();
        qApp->installEventFilter(&filter_);
    }
    void TearDown() override {
        qApp->removeEventFilter(&filter_);
        MP_UI_SetPlayback(0);
        MP_UI_SetPlaybackStop(0);
        delete edit_;
    }
    PlaybackFilter filter_;
    KeyRecorder* edit_ = nullptr;
};

TEST_F(PlaybackTest, DuringPlaybackOnlyKeysPaintingAndQueuedWorkPass) {
    MP_UI_SetPlayback(1);
    QWindow* window = edit_->windowHandle();

    // Escape stops the playback and does not reach the focused widget; other keys do.
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_EQ(edit_->text(), "a");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(MP_UI_GetPlaybackStop(), 1);
    EXPECT_EQ(edit_->keys, QList<int>{Qt::Key_A});

    // Mouse clicks are lost: a click that would move the cursor leaves it where it is.
    edit_->setText("abcdef");
    edit_->setCursorPosition(6);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 15));
    EXPECT_EQ(edit_->cursorPosition(), 6);

    // Timers stand still.
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    QTest::qWait(50);
    EXPECT_FALSE(fired);

    // A worker's queued call (a pixmap request, a progress message) is delivered.
    bool delivered = false;
    QObject receiver;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    }));
    worker->start();
    worker->wait();
    QTRY_VERIFY_WITH_TIMEOUT(delivered, 2000);

    // Painting passes: a repaint reaches the widget's paint handler.
    QPointer<QLineEdit> alive(edit_);
    edit_->repaint();
    EXPECT_TRUE(alive);

    // With playback off, everything passes again: the timer that stood still now fires.
    MP_UI_SetPlayback(0);
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 15));
    EXPECT_LT(edit_->cursorPosition(), 6);
}

TEST(PlaybackFilterTable, WhichEventsPass) {
    struct Case {
        QEvent::Type type;
        bool dropped;
    } cases[] = {{QEvent::Paint, false},        {QEvent::Resize, false},        {QEvent::Close, false},
                 {QEvent::UpdateRequest, false}, {QEvent::UpdateLater, false},   {QEvent::MetaCall, false},
                 {QEvent::DeferredDelete, false}, {QEvent::Timer, true},         {QEvent::MouseButtonPress, true},
                 {QEvent::Wheel, true},          {QEvent::KeyRelease, true},     {QEvent::FocusIn, true}};
    MP_UI_SetPlayback(1);
    for (const Case& c : cases) {
        QEvent event(c.type);
        EXPECT_EQ(HDRApplication::filterPlaybackEvent(&event), c.dropped) << "event type " << int(c.type);
    }
    MP_UI_SetPlayback(0);
    for (const Case& c : cases) {
        QEvent event(c.type);
        EXPECT_FALSE(HDRApplication::filterPlaybackEvent(&event)) << "event type " << int(c.type);
    }
}

} // namespace
