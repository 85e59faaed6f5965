// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "logger/logger.h"
#include "logger/logsinks.h"

#include <QtTest>

#include <cstring>

class tst_UrlMask : public QObject
{
    Q_OBJECT

private slots:
    void mask_replacesUserInformationOnly_data();
    void mask_replacesUserInformationOnly();
    void mask_leavesTextWithoutCredentials_data();
    void mask_leavesTextWithoutCredentials();
    void mask_replacesUserInformationWithoutAScheme_data();
    void mask_replacesUserInformationWithoutAScheme();
    void mask_replacesWhatFollowsPassword_data();
    void mask_replacesWhatFollowsPassword();
    void mask_leavesNothingOfASecret_data();
    void mask_leavesNothingOfASecret();
    void mask_endsSoon_whenTextIsHostile();
    void takeArguments_leavesNoSecretInTheProcessList();
    void takeArguments_leavesOtherArgumentsAlone();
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
    QTest::newRow("at sign and letters, short name") << "rtsp://admin:p@ss/secret@cam1/x"
                                                     << "rtsp://***:***@cam1/x";
    QTest::newRow("at signs and slash, short name") << "rtsp://admin:p@s/s@s/s@cam1/x"
                                                    << "rtsp://***:***@cam1/x";
    QTest::newRow("slash and at sign, short name") << "rtsp://admin:p/s@secret@cam1/x"
                                                   << "rtsp://***:***@cam1/x";
    QTest::newRow("digits and slash, short name") << "rtsp://admin:12/34@cam1/x"
                                                  << "rtsp://***:***@cam1/x";
    QTest::newRow("digits and slash, port") << "rtsp://admin:12/34@cam1:554"
                                            << "rtsp://***:***@cam1:554";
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
    QTest::newRow("several, by comma, ports")
        << "rtsp://h1:554,rtsp://[::1]:554;rtsp://c:d@h3/3"
        << "rtsp://h1:554,rtsp://[::1]:554;rtsp://***:***@h3/3";
    QTest::newRow("address in password") << "rtsp://admin:a://b@1.2.3.4/x"
                                         << "rtsp://***:***@1.2.3.4/x";
    QTest::newRow("slashes first in password") << "rtsp://admin://b@1.2.3.4/x"
                                               << "rtsp://admin://***@1.2.3.4/x";
    QTest::newRow("addresses in password") << "rtsp://admin:a/b://c://d@1.2.3.4/x"
                                           << "rtsp://***:***@1.2.3.4/x";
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
    QTest::newRow("digits, slash, blank") << "rtsp://admin:12/3 4@cam1:554/x"
                                          << "rtsp://***:***@cam1:554/x";
    QTest::newRow("digits, slash, blank, address") << "rtsp://admin:12/3 4@192.0.2.1"
                                                   << "rtsp://***:***@192.0.2.1";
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
    QTest::newRow("address, mail after") << "rtsp://1.2.3.4 failed: ask bob@example.org";
    QTest::newRow("dotted name, mail after") << "rtsp://cam.lan failed: ask bob@example.org";
    QTest::newRow("name and port, mail after") << "rtsp://cam.lan:554 by bob@example.org";
    QTest::newRow("port and path, address of a URL after")
        << "rtsp://cam.lan:554/x by bob@192.0.2.1:80";
    QTest::newRow("IPv6, mail after") << "rtsp://[::1] by bob@example.org";
    QTest::newRow("localhost, mail after") << "rtsp://localhost by bob@example.org";
    QTest::newRow("mail in the next line") << "rtsp://cam1\nbob@example.org";
    QTest::newRow("quoted, mail after") << "[\"rtsp://cam1\",\"bob@example.org\"]";
    QTest::newRow("in angle brackets") << "<rtsp://cam1>,a@b.org";
    QTest::newRow("error text after host") << "(rtsp://cam1:Connection refused)";
    QTest::newRow("nothing before at") << "http://@host/";
    QTest::newRow("nothing after scheme") << "http://";
    QTest::newRow("context of an FFmpeg line") << "[rtsp @ 0x55d0c0] method: PLAY failed";
    QTest::newRow("drive") << "C:\\Users\\bob@corp\\Videos";
    QTest::newRow("colon behind at sign") << "bob@example.org:now";
    QTest::newRow("nothing behind at sign") << "a:b@ c:d@, e:f@";
    QTest::newRow("empty password parameter") << "rtsp://cam1/x?password=&n=1";
    QTest::newRow("other parameters") << "rtsp://cam1/x?channel=1&passage=2&user=bob";
    QTest::newRow("encoded, no user") << "http://h/?url=rtsp%3A%2F%2Fcam1%2Fx";
    QTest::newRow("file") << "file:///tmp/a@b.mp4";
}

void tst_UrlMask::mask_leavesTextWithoutCredentials()
{
    QFETCH(QString, text);
    QCOMPARE(maskUrlCredentials(text), text);
}

void tst_UrlMask::mask_replacesUserInformationWithoutAScheme_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    QTest::newRow("alone") << "admin:secret@192.168.1.2:554/live"
                           << "***:***@192.168.1.2:554/live";
    QTest::newRow("empty scheme") << "://u:p@host"
                                  << "://***:***@host";
    QTest::newRow("two slashes") << "//u:p@host/x"
                                 << "//***:***@host/x";
    QTest::newRow("one slash") << "rtsp:/u:p@host/x"
                               << "***:***@host/x";
    QTest::newRow("no slash") << "rtsp:u:p@host/x"
                              << "***:***@host/x";
    QTest::newRow("slashes escaped") << "{\"url\":\"rtsp:\\/\\/u:p@host\\/x\"}"
                                     << "{\"url\":\"***:***@host\\/x\"}";
    QTest::newRow("in brackets") << "open input err(u:p@host/x:Connection refused)"
                                 << "open input err(***:***@host/x:Connection refused)";
    QTest::newRow("in quotes") << "open 'u:p@host/x' failed"
                               << "open '***:***@host/x' failed";
    QTest::newRow("IPv6") << "u:p@[::1]:554/x"
                          << "***:***@[::1]:554/x";
    QTest::newRow("at sign and colon in password") << "u:p@s:s@host/x"
                                                   << "***:***@host/x";
    QTest::newRow("slash first in password") << "us:/p@host/x"
                                             << "***:***@host/x";
    QTest::newRow("several") << "a:b@h1/1 c:d@h2/2 h3/3"
                             << "***:***@h1/1 ***:***@h2/2 h3/3";
    QTest::newRow("before a URL") << "a:b@h1/1 rtsp://h2/2"
                                  << "***:***@h1/1 rtsp://h2/2";
    QTest::newRow("behind a URL") << "rtsp://h1/1 a:b@h2/2"
                                  << "rtsp://h1/1 ***:***@h2/2";
    QTest::newRow("behind a masked URL") << "rtsp://a:b@h1/1 c:d@h2/2"
                                         << "rtsp://***:***@h1/1 ***:***@h2/2";
    QTest::newRow("behind an address") << "rtsp://1.2.3.4 failed: ask bob:bob@example.org"
                                       << "rtsp://1.2.3.4 failed: ask ***:***@example.org";
    QTest::newRow("in the next line") << "rtsp://cam1\nx:bob@example.org"
                                      << "rtsp://cam1\n***:***@example.org";
    QTest::newRow("encoded") << "http://h/?url=rtsp%3A%2F%2Fu%3Ap%40cam1%2Fx&n=1"
                             << "http://h/?url=rtsp%3A%2F%2F***%40cam1%2Fx&n=1";
    QTest::newRow("encoded, small letters") << "rtsp%3a%2f%2fu%3ap%2540q%40cam1"
                                            << "rtsp%3a%2f%2f***%40cam1";
}

void tst_UrlMask::mask_replacesUserInformationWithoutAScheme()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(maskUrlCredentials(text), masked);
}

void tst_UrlMask::mask_replacesWhatFollowsPassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    QTest::newRow("query") << "rtsp://cam1/x?user=a&password=s/e#c:r;e?t&channel=1"
                           << "rtsp://cam1/x?user=a&password=***&channel=1";
    QTest::newRow("at the end") << "no video stream in rtsp://cam1/x?pwd=secret"
                                << "no video stream in rtsp://cam1/x?pwd=***";
    QTest::newRow("in brackets") << "find decoder err(rtsp://cam1/x?passwd=secret)"
                                 << "find decoder err(rtsp://cam1/x?passwd=***)";
    // What follows the colon could be a part of the password.
    QTest::newRow("text behind") << "open input err(rtsp://cam1/x?psw=secret:Connection refused)"
                                 << "open input err(rtsp://cam1/x?psw=*** refused)";
    QTest::newRow("as a path") << "rtsp://cam1:554/user=a&password=secret&channel=1.sdp"
                               << "rtsp://cam1:554/user=a&password=***&channel=1.sdp";
    QTest::newRow("as a path with lines") << "rtsp://cam1:554/user=a_password=secret_channel=1.sdp?"
                                          << "rtsp://cam1:554/user=a_password=***";
    QTest::newRow("longer name, capitals") << "http://cam1/x?LoginPass=secret&User_PWD=secret"
                                           << "http://cam1/x?LoginPass=***&User_PWD=***";
    QTest::newRow("token") << "rtsp://cam1/x?accessToken=secret"
                           << "rtsp://cam1/x?accessToken=***";
    QTest::newRow("at sign") << "rtsp://u:p@cam1.lan/x?password=sec@ret&n=1"
                             << "rtsp://***:***@cam1.lan/x?password=***&n=1";
    QTest::newRow("encoded") << "http://h/?url=rtsp%3A%2F%2Fcam1%2F%3Fpassword%3Dsecret&n=1"
                             << "http://h/?url=rtsp%3A%2F%2Fcam1%2F%3Fpassword%3D***&n=1";
    QTest::newRow("no URL") << "password=secret"
                            << "password=***";
    QTest::newRow("header") << "Authorization: Basic YWRtaW46c2VjcmV0\r\nCSeq: 1"
                            << "Authorization: Basic ***\r\nCSeq: 1";
    QTest::newRow("digest") << "authorization: Digest username=\"u\", response=\"0f\""
                            << "authorization: Digest ***";
    QTest::newRow("header, capitals") << "AUTHORIZATION: BASIC YQ=="
                                      << "AUTHORIZATION: BASIC ***";
    QTest::newRow("no kind, but a comma") << "Authorization: Basic,a b"
                                          << "Authorization: Basic,a b";
    QTest::newRow("encoded alone") << "token%3Dsecret"
                                   << "token%3D***";
    QTest::newRow("several headers") << "Authorization:Basic YQ==\nproxy-authorization:\tX_1  s=1 2"
                                     << "Authorization:Basic ***\nproxy-authorization:\tX_1  ***";
    QTest::newRow("header without credentials") << "Authorization: Basic \r\nCSeq: 1"
                                                << "Authorization: Basic \r\nCSeq: 1";
    QTest::newRow("header without a kind") << "Authorization: \"Basic\" a"
                                           << "Authorization: \"Basic\" a";
    QTest::newRow("parameter and header") << "(passcode=\"a\") Authorization: Basic YQ=="
                                          << "(passcode=***\") Authorization: Basic ***";
    QTest::newRow("all around it") << "[{<('token=a)>}]'\" pass=() secret%3db"
                                   << "[{<('token=***)>}]'\" pass=() secret%3d***";
    QTest::newRow("several parameters") << "password=passwd=a&PSW=b\tpass=c\vpwd=d"
                                        << "password=***&PSW=***\tpass=***\vpwd=***";

    // Halves of characters, as in the broken text of a device, hide nothing.
    const QString half(QChar(0xd800));
    QTest::newRow("half a character before") << half + "password=secret" << half + "password=***";
    QTest::newRow("half a character inside") << "password=sec" + half + "ret&n=1"
                                             << "password=***&n=1";
    QTest::newRow("half a character behind")
        << "Authorization: Basic c2VjcmV0\n" + half << "Authorization: Basic ***\n" + half;
}

void tst_UrlMask::mask_replacesWhatFollowsPassword()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(maskUrlCredentials(text), masked);
}

/// Every way to write an address, in every text around it.
void tst_UrlMask::mask_leavesNothingOfASecret_data()
{
    QTest::addColumn<QString>("address");
    for (const char *password :
         {"QSECRETQ", "QSE@CRETQ", "QSE:CRETQ", "QSE/CRETQ", "QSE%40CRETQ", "QSE#CRETQ",
          "QSE?CRETQ", "QSE@@CRETQ/QSE", "12/QSECRETQ", "@QSECRETQ@", "QSE\"CRETQ", "QSE'CRETQ"}) {
        for (const char *host :
             {"192.168.1.2", "cam1.lan:8554", "[fe80::1]:554", "localhost", "cam1"}) {
            for (const char *form : {"rtsp://admin:%1@%2/x", "http://admin:%1@%2/x?a=b",
                                     "admin:%1@%2/x", "//admin:%1@%2"})
                QTest::addRow("%s %s %s", password, host, form)
                    << QString(form).arg(password, host);
            QTest::addRow("parameter %s %s", password, host)
                << QStringLiteral("rtsp://%2/x?user=admin&password=%1&n=1").arg(password, host);
        }
    }
    // Without a scheme before it, what holds "://" is an address of its own.
    for (const char *password : {"QSE://CRETQ", "://QSECRETQ", "QSE/CRETQ://QSE"}) {
        for (const char *host : {"192.168.1.2", "cam1.lan:8554", "[fe80::1]:554", "cam1"})
            QTest::addRow("%s %s", password, host)
                << QStringLiteral("rtsp://admin:%1@%2/x").arg(password, host);
    }
}

void tst_UrlMask::mask_leavesNothingOfASecret()
{
    QFETCH(QString, address);
    for (const char *around :
         {"%1", "(ffvdthr)open input err(%1:Connection refused)", "no audio stream in %1", "%1,%1",
          "%1 and %1", "url=%1 ok", "rtsp://other/x %1"}) {
        const QString masked = maskUrlCredentials(QString(around).replace("%1", address));
        QVERIFY2(!masked.contains("QSE"), qPrintable(masked));
        QVERIFY2(!masked.contains("CRETQ"), qPrintable(masked));
    }
}

void tst_UrlMask::mask_endsSoon_whenTextIsHostile()
{
    // Each of these would take many minutes if the work grew with the square of the length.
    for (const char *piece : {"a://",
                              "a://u:p",
                              "u:p/a://",
                              "a:///@",
                              "@[",
                              "a://b:c/@[",
                              "a",
                              "://",
                              "@a",
                              "a://u p:",
                              "a://u @",
                              " @a",
                              "a:// ",
                              "a:b",
                              "a:b@",
                              "@a:",
                              "%3A%2F%2F",
                              "%3A%2F%2F%40",
                              "pass=",
                              "pass=(",
                              "pass=&",
                              "(",
                              "%3D",
                              "Authorization:",
                              "Authorization: ",
                              "Authorization: a b\n"}) {
        const QString text =
            QStringLiteral("x://u:q/") + QString::fromLatin1(piece).repeated(1 << 17);
        QVERIFY(!maskUrlCredentials(text).isEmpty());
        QVERIFY(!maskUrlCredentials(text.mid(8)).isEmpty());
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

void tst_UrlMask::takeArguments_leavesNoSecretInTheProcessList()
{
    char program[] = "rtsp://u:QSECRETQ@h";
    char address[] = "rtsp://admin:QSECRETQ@192.168.1.2/x,rtsp://a:QSECRETQ@192.168.1.2/y";
    char shortest[] = "rtsp://a:Q@h";
    char option[] = "--camera=rtsp://192.168.1.2/x?password=QSECRETQ";
    char *argv[] = {program, address, shortest, option, nullptr};
    const QStringList taken = takeArguments(4, argv);
    QCOMPARE(taken.size(), 4);
    QCOMPARE(taken.at(1),
             QString("rtsp://admin:QSECRETQ@192.168.1.2/x,rtsp://a:QSECRETQ@192.168.1.2/y"));
    QCOMPARE(program, "rtsp://u:QSECRETQ@h"); // a name that nobody gave as an address
    QCOMPARE(address, "rtsp://***:***@192.168.1.2/x,rtsp://***:***@192.168.1.2/y");
    QCOMPARE(shortest, "rtsp://***:*");
    QCOMPARE(option, "--camera=rtsp://192.168.1.2/x?password=***");
    for (std::size_t i = std::strlen(address); i < sizeof address; ++i)
        QCOMPARE(int(address[i]), 0);
}

void tst_UrlMask::takeArguments_leavesOtherArgumentsAlone()
{
    char program[] = "x", option[] = "--folder", folder[] = "/videos/\xe8\xa7\x86", empty[] = "";
    char *argv[] = {program, option, folder, empty, nullptr};
    QCOMPARE(takeArguments(4, argv), (QStringList{"x", "--folder", "/videos/\u89c6", ""}));
    QCOMPARE(option, "--folder");
    QCOMPARE(folder, "/videos/\xe8\xa7\x86");
    QCOMPARE(empty, "");
    QCOMPARE(takeArguments(0, argv + 4), QStringList());
}

QTEST_GUILESS_MAIN(tst_UrlMask)
#include "tst_urlmask.moc"
