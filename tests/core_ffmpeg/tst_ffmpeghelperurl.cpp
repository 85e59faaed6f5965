// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT

/// Addresses: whether somebody listens there, what type they are of, and how they are encoded.

#include "core_ffmpeg/ffmpeghelper.h"
#include "core_ffmpeg/ffmpegptr.h"
#include "core_videobase/abstractvideothread.h"
#include "support/rtspserver.h"
#include "support/tcpsource.h"
#include "support/waitfor.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace vantratest;

namespace {

/// Calls a function on a thread of its own while the test's event loop runs, as a stream thread
/// does.
template<typename Function>
auto onThread(Function function)
{
    decltype(function()) result{};
    std::unique_ptr<QThread> thread(QThread::create([&] { result = function(); }));
    thread->start();
    if (!waitFor([&] { return thread->isFinished(); }))
        qFatal("the call does not return");
    return result;
}

} // namespace

class TestFFmpegHelperUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    void checkUrl_emptyIsFalse_evenWithoutTimeout();
    void checkUrl_withoutTimeout_isTrueAndTriesNothing();
    void checkUrl_findsThePort_data();
    void checkUrl_findsThePort();
    void checkUrl_withoutPort_uses554();
    void checkUrl_refused_isFalse();
    void checkUrl_findsAServer_thatBeginsToListenMeanwhile();
    void checkUrl_unanswered_isFalseAfterTheTimeout();
    void checkUrlOfType_data();
    void checkUrlOfType();
    void encodeUrl_data();
    void encodeUrl();
};

// --- Addresses ----------------------------------------------------------------------------------

void TestFFmpegHelperUrl::checkUrl_emptyIsFalse_evenWithoutTimeout()
{
    for (const int timeout : {0, -1, 500}) {
        QTest::ignoreMessage(QtCriticalMsg, "url is empty");
        QVERIFY(!FFmpegHelper::checkUrl(QString(), timeout));
    }
}

void TestFFmpegHelperUrl::checkUrl_withoutTimeout_isTrueAndTriesNothing()
{
    TcpSource source;
    QVERIFY(FFmpegHelper::checkUrl(QStringLiteral("rtsp://192.0.2.1:9/x"), 0));
    QVERIFY(onThread([&] { return FFmpegHelper::checkUrl(source.url(), -5); }));
    QCoreApplication::processEvents();
    QCOMPARE(source.connections(), 0);
}

void TestFFmpegHelperUrl::checkUrl_findsThePort_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("port alone") << "rtsp://%1";
    QTest::newRow("path") << "rtsp://%1/stream";
    QTest::newRow("credentials") << "rtsp://user:pass@%1/stream";
    QTest::newRow("credentials with marks") << "rtsp://us er:p#a@ss@%1/a/b?c=d";
    QTest::newRow("no scheme") << "%1/stream";
}

void TestFFmpegHelperUrl::checkUrl_findsThePort()
{
    QFETCH(QString, form);
    TcpSource source;
    const QString url = form.arg(source.url().section(QStringLiteral("//"), 1));
    QVERIFY(onThread([&] { return FFmpegHelper::checkUrl(url, 10000); }));
    QVERIFY(waitFor([&] { return source.connections() == 1; }));
}

void TestFFmpegHelperUrl::checkUrl_withoutPort_uses554()
{
    // Behind the last ":" stand two slashes. Only root may listen on 554.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 554))
        QSKIP("port 554 is not to be had");
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] { ++connections; });
    QVERIFY(onThread(
        [] { return FFmpegHelper::checkUrl(QStringLiteral("rtsp://127.0.0.1/stream"), 10000); }));
    QVERIFY(waitFor([&] { return connections == 1; }));
}

void TestFFmpegHelperUrl::checkUrl_refused_isFalse()
{
    const QString url = QStringLiteral("rtsp://127.0.0.1:%1/x").arg(refusedPort());
    QVERIFY(!onThread([&] { return FFmpegHelper::checkUrl(url, 50); }));
}

void TestFFmpegHelperUrl::checkUrl_findsAServer_thatBeginsToListenMeanwhile()
{
    // The port is bound, so that nobody else gets it, and refuses until it listens.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    const QString url = QStringLiteral("rtsp://127.0.0.1:%1/x").arg(ntohs(address.sin_port));
    // By the loop of the probe itself, after the first attempt, which is refused at once here.
    QTimer::singleShot(200, this, [fd] { ::listen(fd, 1); });
    const bool found = FFmpegHelper::checkUrl(url, 20000);
    ::close(fd);
    QVERIFY(found);
}

void TestFFmpegHelperUrl::checkUrl_unanswered_isFalseAfterTheTimeout()
{
    BlackHole hole;
    if (!hole.isValid())
        QSKIP("no port that swallows connections can be made here");
    QVERIFY(!onThread([&] { return FFmpegHelper::checkUrl(hole.url(), 50); }));
}

void TestFFmpegHelperUrl::checkUrlOfType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("passes");
    QTest::newRow("empty") << 0 << "" << false;
    QTest::newRow("empty of another type") << 7 << "" << false;
    QTest::newRow("unreachable") << 3 << "rtsp://127.0.0.1:%1/x" << false;
    QTest::newRow("no file") << 0 << "/no/such/file" << false;
    QTest::newRow("file") << 0 << QCoreApplication::applicationFilePath() << true;
    QTest::newRow("unknown") << 255 << "x" << false;
    QTest::newRow("another type") << 1 << "x" << true;
}

void TestFFmpegHelperUrl::checkUrlOfType()
{
    QFETCH(int, type);
    QFETCH(QString, url);
    if (url.contains(QLatin1String("%1")))
        url = url.arg(refusedPort());
    AbstractVideoThread thread;
    const bool passes = FFmpegHelper::checkUrlOfType(&thread, type, url, 50);
    QTEST(passes, "passes");
    FFmpegHelper::checkUrlOfType(nullptr, type, url, 50);
}

void TestFFmpegHelperUrl::encodeUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("no user") << "rtsp://1.2.3.4/a b"
                             << "rtsp://1.2.3.4/a b";
    QTest::newRow("at first") << "@1.2.3.4/a"
                              << "@1.2.3.4/a";
    QTest::newRow("blank and hash") << "rtsp://a b:c#d@1.2.3.4:554/x y#z"
                                    << "rtsp://a%20b:c%23d@1.2.3.4:554/x y#z";
    QTest::newRow("last at") << "rtsp://u:p@q@1.2.3.4/"
                             << "rtsp://u:p%40q@1.2.3.4/";
    QTest::newRow("colon in the password") << "rtsp://u:p:q@h"
                                           << "rtsp://u:p@h";
    QTest::newRow("no password") << "rtsp://u@h"
                                 << "rtsp://u:@h";
    QTest::newRow("another scheme") << "http://u:p@h/x"
                                    << "rtsp://http:%2F%2Fu@h/x";
    QTest::newRow("no scheme") << "u:p@h"
                               << "rtsp://u:p@h";
    QTest::newRow("Chinese") << QStringLiteral("rtsp://用:p@h") << "rtsp://%E7%94%A8:p@h";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFFmpegHelperUrl::encodeUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, encoded);
    QCOMPARE(FFmpegHelper::encodeUrl(url), encoded);
    QCOMPARE(FFmpegHelper::encodeUrlOfType(3, url), encoded);
    QCOMPARE(FFmpegHelper::encodeUrlOfType(0, url), url);
}

QTEST_GUILESS_MAIN(TestFFmpegHelperUrl)
#include "tst_ffmpeghelperurl.moc"
