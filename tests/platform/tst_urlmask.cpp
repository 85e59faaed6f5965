// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "logger/logger.h"
#include "logger/logsinks.h"

#include <QtTest>

class tst_UrlMask : public QObject
{
    Q_OBJECT

private slots:
    void mask_replacesUserInformationOnly_data();
    void mask_replacesUserInformationOnly();
    void mask_leavesTextWithoutCredentials_data();
    void mask_leavesTextWithoutCredentials();
    void mask_endsSoon_whenTextIsHostile();
    void log_masksWhatSinksGet();
};

void tst_UrlMask::mask_replacesUserInformationOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    QTest::newRow("plain") << "rtsp://admin:secret@192.168.1.2:554/live"
                           << "rtsp://***:***@192.168.1.2:554/live";
    QTest::newRow("inside a message")
        << "(ffvdthr)open input err(rtsp://u:p@1.2.3.4/x:Connection refused)"
        << "(ffvdthr)open input err(rtsp://***:***@1.2.3.4/x:Connection refused)";
    QTest::newRow("no path") << "(rtsp://u:p@1.2.3.4:Connection refused)"
                             << "(rtsp://***:***@1.2.3.4:Connection refused)";
    QTest::newRow("at sign in password") << "rtsp://admin:p@ss@w@cam1/x"
                                         << "rtsp://***:***@cam1/x";
    QTest::newRow("colon in password") << "rtsp://admin:p:a:ss@cam1/x"
                                       << "rtsp://***:***@cam1/x";
    QTest::newRow("slash in password") << "rtsp://admin:pa/ss@cam1/x"
                                       << "rtsp://***:***@cam1/x";
    QTest::newRow("slashes, address") << "rtsp://admin:/p/a/@1.2.3.4/x"
                                      << "rtsp://***:***@1.2.3.4/x";
    QTest::newRow("digits, then slash") << "rtsp://admin:12/34@1.2.3.4/x"
                                        << "rtsp://***:***@1.2.3.4/x";
    QTest::newRow("at sign and slash") << "rtsp://admin:p@s/s@1.2.3.4/x"
                                       << "rtsp://***:***@1.2.3.4/x";
    QTest::newRow("slash, then at sign") << "rtsp://admin:p/s@s@1.2.3.4/x"
                                         << "rtsp://***:***@1.2.3.4/x";
    // Not a host with an empty port, even where the host behind it might be a part of the path.
    QTest::newRow("hash first, short name") << "rtsp://admin:#secret@cam1/x"
                                            << "rtsp://***:***@cam1/x";
    QTest::newRow("slash first, short name") << "rtsp://admin:/secret@cam1:554/x"
                                             << "rtsp://***:***@cam1:554/x";
    QTest::newRow("question mark first, short name") << "rtsp://admin:?secret@cam1"
                                                     << "rtsp://***:***@cam1";
    QTest::newRow("at sign and hash, short name") << "rtsp://admin:p@#secret@cam1/x"
                                                  << "rtsp://***:***@cam1/x";
    QTest::newRow("at sign and slash, short name") << "rtsp://admin:p@s!/secret@cam1/x"
                                                   << "rtsp://***:***@cam1/x";
    QTest::newRow("at sign in path, short name") << "rtsp://u:p@cam1:554/x@2x"
                                                 << "rtsp://***:***@cam1:554/x@2x";
    QTest::newRow("hash and question mark") << "rtsp://admin:p#s?s@cam.lan/x"
                                            << "rtsp://***:***@cam.lan/x";
    QTest::newRow("quote in password") << "rtsp://admin:p\"s@cam.lan/x"
                                       << "rtsp://***:***@cam.lan/x";
    QTest::newRow("Chinese password") << QString::fromUtf8("rtsp://用户:密码@1.2.3.4/视频")
                                      << QString::fromUtf8("rtsp://***:***@1.2.3.4/视频");
    QTest::newRow("percent encoded") << "rtsp://ad%20min:p%40ss%3A%2F@1.2.3.4/x%20y"
                                     << "rtsp://***:***@1.2.3.4/x%20y";
    QTest::newRow("user only") << "http://bob@host/x"
                               << "http://***@host/x";
    QTest::newRow("empty password") << "http://bob:@host/x"
                                    << "http://***:***@host/x";
    QTest::newRow("empty user") << "http://:pw@host/x"
                                << "http://***:***@host/x";
    QTest::newRow("IPv6") << "rtsp://u:p@[fe80::1%25eth0]:554/x"
                          << "rtsp://***:***@[fe80::1%25eth0]:554/x";
    QTest::newRow("slash before IPv6") << "rtsp://u:p/q@[::1]/x"
                                       << "rtsp://***:***@[::1]/x";
    QTest::newRow("localhost") << "rtsp://u:1/2@localhost:8554/x"
                               << "rtsp://***:***@localhost:8554/x";
    QTest::newRow("scheme with signs") << "a+b-c.1://u:p@h"
                                       << "a+b-c.1://***:***@h";
    QTest::newRow("upper case") << "RTSP://U:P@H/"
                                << "RTSP://***:***@H/";
    QTest::newRow("several") << "rtsp://a:b@h1/1 http://h2/2 rtsp://c:d@h3/3"
                             << "rtsp://***:***@h1/1 http://h2/2 rtsp://***:***@h3/3";
    QTest::newRow("several, by comma") << "rtsp://a:b@h1/1,rtsp://h2,rtsp://c:d/e@h3.lan/3"
                                       << "rtsp://***:***@h1/1,rtsp://h2,rtsp://***:***@h3.lan/3";
    QTest::newRow("no blank between") << "rtsp://a:b@h1rtsp://c:d@h2"
                                      << "rtsp://***:***@h1rtsp://***:***@h2";
    QTest::newRow("at sign in path") << "rtsp://u:p@1.2.3.4/x@2x"
                                     << "rtsp://***:***@1.2.3.4/x@2x";
    QTest::newRow("mail in query") << "rtsp://u:p@1.2.3.4/?m=a@b.org"
                                   << "rtsp://***:***@1.2.3.4/?m=a@b.org";
    QTest::newRow("quoted") << "{\"url\":\"rtsp://u:p@h/x\",\"mail\":\"a@b.org\"}"
                            << "{\"url\":\"rtsp://***:***@h/x\",\"mail\":\"a@b.org\"}";

    // No URL may hold blanks, and people type them all the same.
    QTest::newRow("blanks") << "(tag)no audio stream in rtsp://us er:pa ss@host/x"
                            << "(tag)no audio stream in rtsp://***:***@host/x";
    QTest::newRow("blanks, in brackets")
        << "open input err(rtsp://us er:pa ss@host/x:Connection refused)"
        << "open input err(rtsp://***:***@host/x:Connection refused)";
    QTest::newRow("blank in user") << "rtsp://us er:pass@1.2.3.4/x"
                                   << "rtsp://***:***@1.2.3.4/x";
    QTest::newRow("blank in user alone") << "rtsp://us er@host:554/x"
                                         << "rtsp://***@host:554/x";
    QTest::newRow("blank in password") << "rtsp://user:pa ss@host failed"
                                       << "rtsp://***:***@host failed";
    QTest::newRow("blank at the end of user") << "rtsp://user :pass@host/x"
                                              << "rtsp://***:***@host/x";
    QTest::newRow("blank at the end of password") << "rtsp://user:pass @host/x"
                                                  << "rtsp://***:***@host/x";
    QTest::newRow("blank first in password") << "rtsp://user: pass@host/x"
                                             << "rtsp://***:***@host/x";
    QTest::newRow("blank first") << "rtsp:// user:pass@host/x"
                                 << "rtsp://***:***@host/x";
    QTest::newRow("tab") << "rtsp://us\ter:pass@host/x"
                         << "rtsp://***:***@host/x";
    QTest::newRow("blank behind slash") << "rtsp://user:p/a ss@host/x"
                                        << "rtsp://***:***@host/x";
    QTest::newRow("blank behind at sign") << "rtsp://user:p@a ss@host/x"
                                          << "rtsp://***:***@host/x";
    QTest::newRow("blanks and at signs") << "rtsp://user:p a@s s@host/x"
                                         << "rtsp://***:***@host/x";
    QTest::newRow("digits, then blank") << "rtsp://admin:12 34@host/x"
                                        << "rtsp://***:***@host/x";
    QTest::newRow("dotted user with blank") << "rtsp://first.last x:pw@host/x"
                                            << "rtsp://***:***@host/x";
    QTest::newRow("blank, quoted") << "[\"rtsp://u s:p@h/x\",\"a@b.org\"]"
                                   << "[\"rtsp://***:***@h/x\",\"a@b.org\"]";
    QTest::newRow("blanks, several") << "rtsp://a x:b@h1/1 rtsp://c:d e@h2/2"
                                     << "rtsp://***:***@h1/1 rtsp://***:***@h2/2";
    QTest::newRow("mail behind a plain host") << "rtsp://u:p@1.2.3.4 by bob@example.org"
                                              << "rtsp://***:***@1.2.3.4 by bob@example.org";
    QTest::newRow("mail behind a path") << "rtsp://u:p@cam1/x by bob@example.org"
                                        << "rtsp://***:***@cam1/x by bob@example.org";
}

void tst_UrlMask::mask_replacesUserInformationOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(maskUrlCredentials(text), masked);
}

void tst_UrlMask::mask_leavesTextWithoutCredentials_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("no URL") << "open err: -22";
    QTest::newRow("mail") << "ask bob@example.org: now";
    QTest::newRow("plain URL") << "rtsp://192.168.1.2:554/live";
    QTest::newRow("at sign in path") << "rtsp://192.168.1.2/live@2x";
    QTest::newRow("port, and at sign in path") << "rtsp://192.168.1.2:554/live@1.2.3.4";
    QTest::newRow("name, port, at sign in path") << "rtsp://cam1:554/live@2";
    QTest::newRow("IPv6, at sign in path") << "rtsp://[::1]:554/live@1.2.3.4";
    QTest::newRow("mail after URL") << "rtsp://cam1:554/x by bob@example.org";
    QTest::newRow("name, mail after") << "rtsp://cam1 asked by bob@example.org";
    QTest::newRow("path, mail after") << "rtsp://cam1/x failed: ask bob@example.org";
    QTest::newRow("address, mail after") << "rtsp://1.2.3.4 failed: ask bob:bob@example.org";
    QTest::newRow("dotted name, mail after") << "rtsp://cam.lan failed: ask bob@example.org";
    QTest::newRow("name and port, mail after") << "rtsp://cam.lan:554 by bob@example.org";
    QTest::newRow("IPv6, mail after") << "rtsp://[::1] by x:bob@example.org";
    QTest::newRow("localhost, mail after") << "rtsp://localhost by x:bob@example.org";
    QTest::newRow("mail in the next line") << "rtsp://cam1\nx:bob@example.org";
    QTest::newRow("quoted, mail after") << "[\"rtsp://cam1\",\"bob@example.org\"]";
    QTest::newRow("in angle brackets") << "<rtsp://cam1>,a@b.org";
    QTest::newRow("error text after host") << "(rtsp://cam1:Connection refused)";
    QTest::newRow("nothing before at") << "http://@host/";
    QTest::newRow("nothing after scheme") << "http://";
    QTest::newRow("no scheme") << "://u:p@host";
    QTest::newRow("file") << "file:///tmp/a@b.mp4";
}

void tst_UrlMask::mask_leavesTextWithoutCredentials()
{
    QFETCH(QString, text);
    QCOMPARE(maskUrlCredentials(text), text);
}

void tst_UrlMask::mask_endsSoon_whenTextIsHostile()
{
    // Each of these would take hours if the work grew with the square of the length.
    for (const char *piece : {"a://", "a://u:p", "a:///@", "@[", "a://b:c/@[", "a", "://", "@a",
                              "a://u p:", "a://u @", " @a", "a:// "}) {
        const QString text =
            QStringLiteral("x://u:q/") + QString::fromLatin1(piece).repeated(1 << 19);
        QVERIFY(!maskUrlCredentials(text).isEmpty());
    }
}

void tst_UrlMask::log_masksWhatSinksGet()
{
    Logger logger;
    auto sink = std::make_shared<MemorySink>();
    logger.addSink(sink);
    CuteMessageLogger(&logger, Logger::Error, "f", 1, "g", "c").write() << "(tag)err("
                                                                        << "rtsp://us"
                                                                        << "er:pa"
                                                                        << "ss@1.2.3.4/x"
                                                                        << ":" << -5 << ")";
    QCOMPARE(sink->records().at(0).text, QStringLiteral("(tag)err(rtsp://***:***@1.2.3.4/x:-5)"));
}

QTEST_GUILESS_MAIN(tst_UrlMask)
#include "tst_urlmask.moc"
