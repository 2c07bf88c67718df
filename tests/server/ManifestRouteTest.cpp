#include "server/Offer.h"

#include "support/Printing.h"

#include <QtTest/QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace korvane;
using namespace std::string_literals;

/// Authorization by token, and the manifest, which lists the files that a phone may fetch.
class ManifestRouteTest : public QObject {
    Q_OBJECT

private slots:
    void onlyTheTokenLetsIn_data()
    {
        QTest::addColumn<std::string>("headers");
        QTest::addColumn<std::string>("outcome");
        const std::string token = Offer::token;
        const auto lets = [](const char* name, const std::string& headers) {
            QTest::newRow(name) << headers << "200 OK"s;
        };
        const auto refuses = [](const char* name, const std::string& headers) {
            QTest::newRow(name) << headers << "401 Unauthorized"s;
        };
        lets("the token", "Authorization: Bearer " + token);
        lets("trailing blanks", "Authorization: Bearer " + token + " \t  ");
        lets("leading blanks", "Authorization: \t Bearer " + token);
        lets("no space after the colon", "Authorization:Bearer " + token);
        lets("a name in capitals", "AUTHORIZATION: Bearer " + token);
        lets("among others", "Host: h\r\nauthorization: Bearer " + token + "\r\nAccept: */*");
        lets("the last of two is right", "Authorization: x\r\nAuthorization: Bearer " + token);
        refuses(
            "the last of two is wrong", "Authorization: Bearer " + token + "\r\nAuthorization: x");
        refuses("no header", "");
        refuses("another header", "X-Authorization: Bearer " + token);
        refuses("a space before the colon", "Authorization : Bearer " + token);
        refuses("a folded header", "Authorization:\r\n Bearer " + token);
        refuses("no value", "Authorization:");
        refuses("no token", "Authorization: Bearer ");
        refuses("the token alone", "Authorization: " + token);
        refuses("another token", "Authorization: Bearer Ab0-_Ab0-_Ab0-_Ab0-_AB");
        refuses("a scheme in lower case", "Authorization: bearer " + token);
        refuses("a scheme in capitals", "Authorization: BEARER " + token);
        refuses("another scheme", "Authorization: Basic " + token);
        refuses("two spaces", "Authorization: Bearer  " + token);
        refuses("a tab", "Authorization: Bearer\t" + token);
        refuses("no space", "Authorization: Bearer" + token);
        refuses(
            "the token's beginning", "Authorization: Bearer " + token.substr(0, token.size() - 1));
        refuses("the token's end", "Authorization: Bearer " + token.substr(1));
        refuses("more than the token", "Authorization: Bearer " + token + "x");
        refuses("a zero byte after the token", "Authorization: Bearer " + token + "\0"s);
        refuses("a bad byte after the token", "Authorization: Bearer " + token + "\xFF");
        refuses("the token in quotes", "Authorization: Bearer \"" + token + "\"");
        refuses("the token twice", "Authorization: Bearer " + token + ", Bearer " + token);
    }

    void onlyTheTokenLetsIn()
    {
        QFETCH(std::string, headers);
        QFETCH(std::string, outcome);
        const Offer offer;
        QCOMPARE(summary(offer.get("/v1/manifest", headers)), outcome);
    }

    void withoutATokenEveryPathIsRefusedAlike_data()
    {
        QTest::addColumn<std::string>("target");
        for (const char* target : {"/v1/manifest", "/v1/files/x", "/v1/files/", "/nothing", "/",
                 "*", "/v1/transfer", "/v1/manifest?x", "/%zz", "/V1/transfer/x", "//v1/transfer/x",
                 "/v1/%74ransfer/x", "http://h/v1/transfer/x", "/v1/files/x?offset=-1"})
            QTest::newRow(target) << std::string(target);
    }

    void withoutATokenEveryPathIsRefusedAlike()
    {
        QFETCH(std::string, target);
        const Offer offer;
        QCOMPARE(summary(offer.get(target)), "401 Unauthorized");
        QCOMPARE(summary(offer.get(target, "Authorization: Bearer x\r\n")), "401 Unauthorized");
    }

    void otherMethodsAreRefusedFirst()
    {
        const Offer offer;
        for (const char* head : {"get /v1/manifest HTTP/1.1", "HEAD /v1/manifest HTTP/1.1",
                 "POST /nothing HTTP/1.1", "POST /v1/transfer/ HTTP/1.1", "GET", ""})
            QCOMPARE(summary(answer(head, offer.state, offer.now)), "405 Method Not Allowed");
    }

    void unknownPathsAreNotFound_data()
    {
        QTest::addColumn<std::string>("target");
        QTest::addColumn<std::string>("outcome");
        for (const char* target : {"/", "*", "/nothing", "/v1", "/v1/", "/v1/manifest/",
                 "/v1/manifests", "/V1/manifest", "/v1/Manifest", "/v1/%6Danifest", "//v1/manifest",
                 "/v1//manifest", "/v1/../v1/manifest", "v1/manifest", "/v1/files", "/v1/transfer",
                 "http://h/v1/manifest", "/v1/manifest%", "/v1/manifest?%zz", "/v1/manifest%3Fx"})
            QTest::newRow(target) << std::string(target) << "404 Not Found"s;
        for (const char* target : {"/v1/manifest", "/v1/manifest?", "/v1/manifest?x=1",
                 "/v1/manifest#x", ":80/v1/manifest", "@x/v1/manifest"})
            QTest::newRow(target) << std::string(target) << "200 OK"s;
    }

    void unknownPathsAreNotFound()
    {
        QFETCH(std::string, target);
        QFETCH(std::string, outcome);
        const Offer offer;
        QCOMPARE(summary(offer.getPaired(target)), outcome);
    }

    void hasTheFormThatPhonesExpect()
    {
        Offer offer;
        offer.add(3, "b.txt", "12345");
        offer.chat.setup.setRecord(
            3, {.lastRowID = 9, .fileName = "b.txt", .title = "b", .messages = 7, .epoch = "E-3"});
        offer.add(2, "a\"b.txt", "");
        offer.chat.setup.setRecord(2,
            {.lastRowID = 9,
                .fileName = "a\"b.txt",
                .title = "A/\u00e9\\",
                .messages = 0,
                .epoch = "E/2"});
        offer.state.guids = {ExportSetup::guid(2), ExportSetup::guid(3)};
        for (const char* name : {"b.txt", "a\"b.txt"}) {
            const timespec times[] = {{0, UTIME_NOW}, {1'714'979'289, 750'000'000}};
            QCOMPARE(::utimensat(AT_FDCWD, (offer.state.folder / name).c_str(), times, 0), 0);
        }
        const Answer answer = offer.getPaired("/v1/manifest");
        QCOMPARE(summary(answer), "200 OK");
        QVERIFY(answer.kind == Answer::Kind::Manifest);
        QVERIFY(headersOf(answer)
            == (std::map<std::string, std::string>{{"Content-Type", "application/octet-stream"}}));
        QCOMPARE(offer.opened(answer, "/v1/manifest"),
            "{\"chats\":["
            "{\"epoch\":\"E\\/2\",\"file\":\"a\\\"b.txt\",\"id\":\"iMessage;-;2\",\"messages\":0,"
            "\"size\":0,\"title\":\"A\\/\u00e9\\\\\",\"updated\":\"2024-05-06T07:08:09Z\"},"
            "{\"epoch\":\"E-3\",\"file\":\"b.txt\",\"id\":\"iMessage;-;3\",\"messages\":7,"
            "\"size\":5,\"title\":\"b\",\"updated\":\"2024-05-06T07:08:09Z\"}]}"s);
    }

    void anOldRecordHasItsFileName()
    {
        Offer offer;
        offer.add(2, "old.txt");
        offer.chat.setup.setRecord(2, {.lastRowID = 9, .fileName = "old.txt"});
        offer.state.guids = {ExportSetup::guid(2)};
        const auto json = offer.opened(offer.getPaired("/v1/manifest"), "/v1/manifest");
        QVERIFY(json);
        QVERIFY2(json->starts_with("{\"chats\":[{\"epoch\":\"0\",\"file\":\"old.txt\","
                                   "\"id\":\"iMessage;-;2\",\"messages\":0,\"size\":10,"
                                   "\"title\":\"old.txt\",\"updated\":\""),
            json->c_str());
    }

    void withNothingOnOfferTheListIsEmpty()
    {
        Offer offer;
        const std::string empty = "{\"chats\":[]}";
        const auto list
            = [&] { return offer.opened(offer.getPaired("/v1/manifest"), "/v1/manifest"); };
        QVERIFY(list() != empty);
        offer.state.guids = {ExportSetup::guid(7)};
        QCOMPARE(list(), empty);
        offer.state.guids = {};
        QCOMPARE(list(), empty);
        offer.state.guids = {ExportSetup::guid(1)};
        offer.state.folder = "/";
        QCOMPARE(list(), empty);
        offer.state.folder = offer.chat.setup.folder();
        writeFile(offer.chat.setup.stateFile(), "{");
        QCOMPARE(list(), empty);
    }

    void aHiddenChatIsNotListed()
    {
        Offer offer;
        offer.add(2, "hidden.txt");
        offer.state.guids = {ExportSetup::guid(1)};
        const auto json = offer.opened(offer.getPaired("/v1/manifest"), "/v1/manifest");
        QVERIFY(json && json->find("Team") != json->npos);
        QVERIFY(json->find("hidden.txt") == json->npos);
    }

    void theSealIsBoundToTheWholeTarget_data()
    {
        QTest::addColumn<std::string>("sent");
        QTest::addColumn<std::string>("taken");
        QTest::newRow("a query too many") << "/v1/manifest"s
                                          << "/v1/manifest?x=1"s;
        QTest::newRow("a query too few") << "/v1/manifest?x=1"s
                                         << "/v1/manifest"s;
        QTest::newRow("another query") << "/v1/manifest?x=1"s
                                       << "/v1/manifest?x=2"s;
        QTest::newRow("escapes resolved") << "/v1/manifest?%78"s
                                          << "/v1/manifest?x"s;
        QTest::newRow("a fragment") << "/v1/manifest#x"s
                                    << "/v1/manifest"s;
        QTest::newRow("nothing") << "/v1/manifest"s
                                 << ""s;
    }

    void theSealIsBoundToTheWholeTarget()
    {
        QFETCH(std::string, sent);
        QFETCH(std::string, taken);
        const Offer offer;
        const Answer answer = offer.getPaired(sent);
        QVERIFY(offer.opened(answer, sent));
        QVERIFY(!offer.opened(answer, taken));
    }

    void theSealIsBoundToThePairing()
    {
        const Offer offer;
        const Answer answer = offer.getPaired("/v1/manifest");
        QVERIFY(offer.opened(answer, "/v1/manifest"));
        QVERIFY(!Offer::openedWith(Pairing::make().key, answer, "/v1/manifest"));
    }

    void everyAnswerIsSealedAnew()
    {
        const Offer offer;
        const Answer first = offer.getPaired("/v1/manifest");
        const Answer second = offer.getPaired("/v1/manifest");
        QVERIFY(first.response.body.first(12) != second.response.body.first(12));
        QVERIFY(first.response.body.sliced(12) != second.response.body.sliced(12));
        QCOMPARE(offer.opened(first, "/v1/manifest"), offer.opened(second, "/v1/manifest"));
    }
};

QTEST_GUILESS_MAIN(ManifestRouteTest)
#include "ManifestRouteTest.moc"
