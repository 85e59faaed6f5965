// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "cameraaddress.h"

#include <QtTest>

class TestCameraAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_takesTheAddressApart_data();
    void parse_takesTheAddressApart();
    void parse_refusesInPlainWords_data();
    void parse_refusesInPlainWords();
    void full_keepsThePasswordAsTyped_data();
    void full_keepsThePasswordAsTyped();
    void shownTexts_neverHoldCredentials_data();
    void shownTexts_neverHoldCredentials();
};

void TestCameraAddress::parse_takesTheAddressApart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("usual port") << "rtsp://10.0.0.5/stream1"
                                << "10.0.0.5:554"
                                << "/stream1"
                                << "10.0.0.5/stream1";
    QTest::newRow("own port") << "rtsp://cam:8554/a/b"
                              << "cam:8554"
                              << "/a/b"
                              << "cam:8554/a/b";
    QTest::newRow("no path") << "rtsp://cam"
                             << "cam:554"
                             << "/"
                             << "cam";
    QTest::newRow("blanks around") << "  rtsp://cam/x\n"
                                   << "cam:554"
                                   << "/x"
                                   << "cam/x";
    QTest::newRow("capitals") << "RTSP://cam/X"
                              << "cam:554"
                              << "/X"
                              << "cam/X";
    QTest::newRow("query") << "rtsp://cam/live?channel=1&sub=0"
                           << "cam:554"
                           << "/live?channel=1&sub=0"
                           << "cam/live";
    QTest::newRow("http") << "http://cam/video"
                          << "cam:80"
                          << "/video"
                          << "cam/video";
    QTest::newRow("ipv6") << "rtsp://[fe80::1]:8554/x"
                          << "[fe80::1]:8554"
                          << "/x"
                          << "[fe80::1]:8554/x";
    QTest::newRow("at sign in the query") << "rtsp://10.0.0.5/x?m=a@b/c"
                                          << "10.0.0.5:554"
                                          << "/x?m=a%40b/c"
                                          << "10.0.0.5/x";
    QTest::newRow("at sign in the path") << "rtsp://cam:8554/live@2"
                                         << "cam:8554"
                                         << "/live%402"
                                         << "cam:8554/live@2";
    QTest::newRow("slash at the end") << "rtsp://cam/x/"
                                      << "cam:554"
                                      << "/x/"
                                      << "cam/x";
}

void TestCameraAddress::parse_takesTheAddressApart()
{
    QFETCH(QString, text);
    QString error;
    const CameraAddress address = CameraAddress::parse(text, &error);
    QVERIFY2(address.isValid(), qPrintable(error));
    QTEST(address.endpoint(), "endpoint");
    QTEST(address.path(), "path");
    QTEST(address.name(), "name");
    QVERIFY(!address.hasUser());
    QCOMPARE(address.full(), address.plain());
}

void TestCameraAddress::parse_refusesInPlainWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::newRow("empty") << "  "
                           << "no address";
    QTest::newRow("no scheme") << "192.168.1.1/stream"
                               << "begins with rtsp://";
    QTest::newRow("other scheme") << "ftp://host/file"
                                  << "rtsp:// or http://";
    QTest::newRow("user with http") << "http://user:secret@cam/video"
                                    << "rtsp:// addresses only";
    QTest::newRow("no host") << "rtsp:///stream"
                             << "no host";
    QTest::newRow("nothing behind the user") << "rtsp://user:secret@"
                                             << "no host";
    QTest::newRow("port too large") << "rtsp://user:secret@host:99999/x"
                                    << "port";
    QTest::newRow("port is a word") << "rtsp://user:secret@host:port/x"
                                    << "port";
    QTest::newRow("port zero") << "rtsp://host:0/x"
                               << "port";
    QTest::newRow("blank in the host") << "rtsp://user:secret@ho st/x"
                                       << "host";
}

void TestCameraAddress::parse_refusesInPlainWords()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QString error;
    QVERIFY(!CameraAddress::parse(text, &error).isValid());
    QVERIFY2(error.contains(word), qPrintable(error));
    QVERIFY2(!error.contains("secret"), qPrintable(error));
}

void TestCameraAddress::full_keepsThePasswordAsTyped_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("plain") << "admin:1234@";
    QTest::newRow("with an at sign") << "admin:p@ss@";
    QTest::newRow("with a slash and a hash") << "admin:p/a#s?s@";
    QTest::newRow("with an at sign and a slash") << "admin:p@s/s@";
    QTest::newRow("with digits and a slash") << "admin:12/34@";
    QTest::newRow("without a password") << "admin@";
}

void TestCameraAddress::full_keepsThePasswordAsTyped()
{
    QFETCH(QString, user);
    const CameraAddress address = CameraAddress::parse("rtsp://" + user + "cam/x", nullptr);
    QVERIFY(address.isValid());
    QVERIFY(address.hasUser());
    QCOMPARE(address.full(), "rtsp://" + user + "cam:554/x");
}

void TestCameraAddress::shownTexts_neverHoldCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("user information") << "rtsp://admin:secret@cam/x";
    QTest::newRow("at sign in the password") << "rtsp://admin:se@secret@cam/x";
    QTest::newRow("slash in the password") << "rtsp://admin:se/secret@cam/x";
}

void TestCameraAddress::shownTexts_neverHoldCredentials()
{
    QFETCH(QString, text);
    const CameraAddress address = CameraAddress::parse(text, nullptr);
    for (const QString &shown :
         {address.name(), address.plain(), address.endpoint(), address.path()}) {
        QVERIFY2(!shown.contains("secret"), qPrintable(shown));
        QVERIFY2(!shown.contains("admin"), qPrintable(shown));
    }
    // Some cameras carry the password in the query; what a person sees has none.
    for (const char *text : {"rtsp://cam/x?pwd=secret", "rtsp://cam/user=a&password=secret&n=1.sdp",
                             "rtsp://cam/user=a_password=secret_n=1.sdp?real_stream",
                             "rtsp://cam/x%3Fpassword%3Dsecret", "rtsp://cam/x/pwd=se/secret",
                             "rtsp://10.0.0.5/x?user=a&password=secret@secret/secret&n=1",
                             "rtsp://admin:secret@10.0.0.5/x?password=secret@secret/secret"}) {
        const CameraAddress address = CameraAddress::parse(text, nullptr);
        QVERIFY2(address.isValid(), text);
        QVERIFY2(!address.name().contains("secret"), qPrintable(address.name()));
    }
}

QTEST_APPLESS_MAIN(TestCameraAddress)
#include "tst_cameraaddress.moc"
