#include "KSDataFolder.h"
#include "RawConnection.h"
#include "ServiceTestClient.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

using UploadChange = std::function<void(ServiceTestClient::Upload &, qint64 &clockShiftMs)>;
Q_DECLARE_METATYPE(UploadChange)

// The local service over real HTTP on 127.0.0.1: who may call it, what the
// storage endpoint accepts, and what becomes of tasks across stops and days.
class TestLocalService : public QObject
{
    Q_OBJECT

private:
    static quint32 crc32(const QByteArray &bytes)
    {
        quint32 crc = 0xffffffffu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    QTemporaryDir m_dir;
    ServiceTestClient m_client;
    QString m_token;

    // Uploads and masks in the data folder under requested.
    static int filesUnder(const QString &requested)
    {
        int count = 0;
        for (const char *kind : {"/objects", "/masks"}) {
            QDirIterator it(KSDataFolder::resolve(requested) + QLatin1String(kind), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            for (; it.hasNext(); it.next())
                ++count;
        }
        return count;
    }

    // A task's status as a poll tells it, -9 when the poll fails.
    static int statusOf(const ServiceTestClient &client, const QString &token, const QString &taskId)
    {
        return ServiceTestClient::data(client.get("/api/tasks/" + taskId.toStdString(), token))
            .value(QStringLiteral("status"))
            .toInt(-9);
    }

    int storedObjectCount() const { return storedObjectCount(m_client); }
    static int storedObjectCount(const ServiceTestClient &client)
    {
        int count = 0;
        QDirIterator it(client.service.dataDir() + QStringLiteral("/objects"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_client.start(m_dir.filePath(QStringLiteral("main"))), qPrintable(m_client.service.errorString()));
        m_token = m_client.service.localToken();
        QVERIFY(m_token.size() >= 32);
        QVERIFY(m_client.service.baseUrl().startsWith(QLatin1String("http://127.0.0.1:")));
    }

    void cleanupTestCase() { m_client.service.stop(); }

    void everyCallChecksTheToken_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<bool>("formToken");
        QTest::addColumn<int>("httpStatus");

        const QString wrong = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("authentications without a token") << "GET" << "/api/authentications" << QString() << false << 401;
        QTest::newRow("authentications with a wrong token") << "GET" << "/api/authentications" << wrong << false << 401;
        QTest::newRow("authentications with an empty bearer") << "GET" << "/api/authentications" << QString("") << false << 401;
        QTest::newRow("resources without a token") << "POST" << "/api/resources" << QString() << false << 401;
        QTest::newRow("resources with a wrong token") << "POST" << "/api/resources" << wrong << false << 401;
        // The body is read only once the head has proved the account.
        QTest::newRow("resources with the api_token in the body alone") << "POST" << "/api/resources" << QString() << true << 401;
        QTest::newRow("resources with the api_token in the address") << "POST" << "/api/resources?api_token=@T" << QString() << false << 404;
        QTest::newRow("task creation without a token") << "POST" << "/api/tasks/person" << QString() << false << 401;
        QTest::newRow("task creation with a wrong token") << "POST" << "/api/tasks/object" << wrong << false << 401;
        QTest::newRow("task poll without a token") << "GET" << "/api/tasks/0123456789abcdef0123456789abcdef" << QString() << false << 401;
        QTest::newRow("task poll with a wrong token") << "GET" << "/api/tasks/0123456789abcdef0123456789abcdef" << wrong << false << 401;
    }

    void everyCallChecksTheToken()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, bearer);
        QFETCH(bool, formToken);
        QFETCH(int, httpStatus);

        path.replace(QLatin1String("@T"), m_token);
        httplib::Params params{{"resource_id", "nothing"}, {"file_id", "nothing"}};
        if (formToken)
            params.emplace("api_token", m_token.toStdString());
        const httplib::Result result = method == QLatin1String("GET") ? m_client.get(path.toStdString(), bearer)
                                                                       : m_client.post(path.toStdString(), params, bearer);
        QVERIFY(result);
        QCOMPARE(result->status, httpStatus);
        // Failures keep the envelope, with a status other than "1".
        QCOMPARE(ServiceTestClient::json(result).value(QStringLiteral("status")).toString(), QStringLiteral("0"));
    }

    void credentialsCarryEveryField()
    {
        const httplib::Result result = m_client.get("/api/authentications", m_token);
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        const QJsonObject reply = ServiceTestClient::json(result);
        QCOMPARE(reply.value(QStringLiteral("status")), QJsonValue(QStringLiteral("1")));
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        for (const char *field : {"endpoint", "access_id", "access_secret", "security_token", "bucket"})
            QVERIFY2(!data.value(QLatin1String(field)).toString().isEmpty(), field);
        QCOMPARE(QStringLiteral("http://") + data.value(QStringLiteral("endpoint")).toString(), m_client.service.baseUrl());
        QVERIFY(data.value(QStringLiteral("path")).toObject().value(QStringLiteral("images")).toString().endsWith(QLatin1Char('/')));
        QVERIFY(data.value(QStringLiteral("callback")).toObject().contains(QStringLiteral("callbackUrl")));
        // Each request gets its own credentials and key prefix.
        const QJsonObject again = m_client.credentials(m_token);
        QVERIFY(again.value(QStringLiteral("access_id")) != data.value(QStringLiteral("access_id")));
        QVERIFY(again.value(QStringLiteral("path")) != data.value(QStringLiteral("path")));
    }

    void storageChecksSignatureTokenAndExpiry_data()
    {
        using Change = UploadChange;
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("code");

        QTest::newRow("a correctly signed put") << Change([](auto &, qint64 &) {}) << 200 << QString();
        QTest::newRow("signed with another secret")
            << Change([](auto &u, qint64 &) { u.secret = "not the secret"; }) << 403 << "SignatureDoesNotMatch";
        QTest::newRow("a header changed after signing")
            << Change([](auto &u, qint64 &) {
                   u.afterSigning = [](httplib::Headers &h) {
                       h.erase("Content-Type");
                       h.emplace("Content-Type", "text/plain");
                   };
               })
            << 403 << "SignatureDoesNotMatch";
        QTest::newRow("the callback changed after signing")
            << Change([](auto &u, qint64 &) {
                   u.afterSigning = [](httplib::Headers &h) {
                       h.erase("x-oss-callback");
                       h.emplace("x-oss-callback", "e30=");
                   };
               })
            << 403 << "SignatureDoesNotMatch";
        QTest::newRow("a wrong security token")
            << Change([](auto &u, qint64 &) { u.securityToken = "forged"; }) << 403 << "InvalidSecurityToken";
        QTest::newRow("no Authorization header")
            << Change([](auto &u, qint64 &) { u.afterSigning = [](httplib::Headers &h) { h.erase("Authorization"); }; })
            << 403 << "AccessDenied";
        QTest::newRow("an unknown access id")
            << Change([](auto &u, qint64 &) {
                   u.afterSigning = [](httplib::Headers &h) {
                       h.erase("Authorization");
                       h.emplace("Authorization", "OSS LOCALNOSUCHID:c2lnbmF0dXJl");
                   };
               })
            << 403 << "InvalidAccessKeyId";
        QTest::newRow("credentials used after they expired")
            << Change([](auto &, qint64 &shift) { shift = 3601 * 1000; }) << 403 << "SecurityTokenExpired";
        QTest::newRow("credentials used just before they expire")
            << Change([](auto &, qint64 &shift) { shift = 3590 * 1000; }) << 200 << QString();
        QTest::newRow("a Date twenty minutes old")
            << Change([](auto &u, qint64 &) {
                   u.date = ServiceTestClient::rfc1123(QDateTime::currentDateTimeUtc().addSecs(-20 * 60));
               })
            << 403 << "RequestTimeTooSkewed";
        QTest::newRow("no Date") << Change([](auto &u, qint64 &) { u.date = " "; }) << 403 << "RequestTimeTooSkewed";
        QTest::newRow("a key outside the credentials' prefix")
            << Change([](auto &u, qint64 &) { u.key = "images/someone-else/picture.jpg"; }) << 403 << "AccessDenied";
        QTest::newRow("a body that does not match its Content-MD5")
            << Change([](auto &u, qint64 &) { u.contentMd5 = "1B2M2Y8AsgTpgAmY7PhCfg=="; }) << 400 << "InvalidDigest";
        QTest::newRow("a callback to another address")
            << Change([](auto &u, qint64 &) {
                   u.callbackJson = R"({"callbackUrl":"http://127.0.0.2:9/api/storage/callback","callbackBody":"x"})";
               })
            << 400 << "InvalidArgument";
    }

    void storageChecksSignatureTokenAndExpiry()
    {
        using Change = UploadChange;
        QFETCH(Change, change);
        QFETCH(int, httpStatus);
        QFETCH(QString, code);

        const QJsonObject credentials = m_client.credentials(m_token);
        const int objectsBefore = storedObjectCount();
        ServiceTestClient::Upload upload;
        qint64 shift = 0;
        change(upload, shift);
        m_client.clockOffsetMs->store(shift);
        if (upload.date.empty())
            upload.date = ServiceTestClient::rfc1123(m_client.serviceNow());
        const httplib::Result result = m_client.put(credentials, "picture bytes", upload);
        m_client.clockOffsetMs->store(0);

        QVERIFY(result);
        QCOMPARE(result->status, httpStatus);
        if (httpStatus == 200) {
            const QJsonObject reply = ServiceTestClient::json(result);
            QCOMPARE(reply.value(QStringLiteral("status")), QJsonValue(QStringLiteral("1")));
            QCOMPARE(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("resource")).toObject()
                         .value(QStringLiteral("resource_id")).toString().size(), 32);
            QCOMPARE(storedObjectCount(), objectsBefore + 1);
        } else {
            QVERIFY2(result->body.find("<Code>" + code.toStdString() + "</Code>") != std::string::npos, result->body.c_str());
            QCOMPARE(storedObjectCount(), objectsBefore);
        }
    }

    void keysThatEscapeTheBucketAreRefused_data()
    {
        QTest::addColumn<QString>("suffix"); // after "/<bucket>/<prefix>", as sent on the wire
        QTest::newRow("parent segment") << "../../escaped.jpg";
        QTest::newRow("encoded parent segment") << "%2e%2e/%2e%2e/%2e%2e/escaped.jpg";
        QTest::newRow("encoded slashes") << "..%2F..%2F..%2Fescaped.jpg";
        QTest::newRow("current segment") << "./picture.jpg";
        QTest::newRow("NUL byte") << "picture.jpg%00.png";
        QTest::newRow("backslash") << "..%5C..%5Cescaped.jpg";
        QTest::newRow("empty segment") << "/picture.jpg";
    }

    void keysThatEscapeTheBucketAreRefused()
    {
        QFETCH(QString, suffix);
        const QJsonObject credentials = m_client.credentials(m_token);
        const std::string bucket = credentials.value(QStringLiteral("bucket")).toString().toStdString();
        const std::string key = credentials.value(QStringLiteral("path")).toObject().value(QStringLiteral("images"))
                                    .toString().toStdString()
                                + QUrl::fromPercentEncoding(suffix.toLatin1()).toStdString();
        ServiceTestClient::Upload upload;
        upload.key = key;
        upload.encodedPath = "/" + bucket + "/"
                             + credentials.value(QStringLiteral("path")).toObject().value(QStringLiteral("images"))
                                   .toString().toStdString()
                             + suffix.toStdString();
        const int objectsBefore = storedObjectCount();
        const httplib::Result result = m_client.put(credentials, "picture bytes", upload);
        QVERIFY(result);
        QCOMPARE(result->status, 400);
        QVERIFY(result->body.find("InvalidObjectName") != std::string::npos);
        QCOMPARE(storedObjectCount(), objectsBefore);
        QVERIFY(!QFile::exists(m_client.service.dataDir() + QStringLiteral("/escaped.jpg")));
        QVERIFY(!QFile::exists(m_client.service.dataDir() + QStringLiteral("/objects/escaped.jpg")));
    }

    void uploadsAbove64MiBAreRefused()
    {
        const QJsonObject credentials = m_client.credentials(m_token);
        const int objectsBefore = storedObjectCount();
        const httplib::Result result = m_client.put(credentials, std::string(64 * 1024 * 1024 + 1, 'x'));
        QVERIFY(result);
        QCOMPARE(result->status, 413);
        QCOMPARE(storedObjectCount(), objectsBefore);
        // The service is still there.
        QCOMPARE(m_client.get("/api/authentications", m_token)->status, 200);
    }

    void streamedUploadsKeepTheLimit_data()
    {
        QTest::addColumn<bool>("callback");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("httpStatus");

        // The service below takes objects of up to 256 KiB.
        QTest::newRow("above the limit") << false << 1024 * 1024 << 413;
        QTest::newRow("above the limit, with a callback") << true << 1024 * 1024 << 413;
        QTest::newRow("one byte above the limit") << true << 256 * 1024 + 1 << 413;
        QTest::newRow("exactly the limit") << true << 256 * 1024 << 200;
    }

    void streamedUploadsKeepTheLimit()
    {
        QFETCH(bool, callback);
        QFETCH(int, bytes);
        QFETCH(int, httpStatus);

        QTemporaryDir dir;
        ServiceTestClient small;
        KSLocalService::Options options = small.options(dir.filePath(QStringLiteral("service")));
        options.maxUploadBytes = 256 * 1024;
        QVERIFY(small.service.start(options));
        const QString token = small.service.localToken();
        ServiceTestClient::Upload upload;
        upload.chunked = true;
        upload.callback = callback;
        const httplib::Result result = small.put(small.credentials(token), std::string(size_t(bytes), 'x'), upload);
        QVERIFY(result);
        QCOMPARE(result->status, httpStatus);
        int stored = 0;
        QDirIterator files(small.service.dataDir() + QStringLiteral("/objects"), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        for (; files.hasNext(); files.next())
            ++stored;
        QCOMPARE(stored, httpStatus == 200 ? 1 : 0);
        if (httpStatus != 200)
            QVERIFY(result->body.find("EntityTooLarge") != std::string::npos);
        QCOMPARE(small.get("/api/authentications", token)->status, 200);
    }

    void webApiBodiesMustBeSmallAndOfKnownLength()
    {
        const auto client = m_client.client();
        const httplib::Headers bearer{{"Authorization", "Bearer " + m_token.toStdString()}};
        // A streamed form would be read into memory whole.
        const httplib::Result streamed = client->Post("/api/resources", bearer, [](size_t offset, httplib::DataSink &sink) {
            if (offset > 4 * 1024 * 1024) {
                sink.done();
                return true;
            }
            return sink.write(std::string(64 * 1024, 'a').data(), 64 * 1024);
        }, "application/x-www-form-urlencoded");
        QVERIFY(streamed);
        QCOMPARE(streamed->status, 411);
        const httplib::Result large = client->Post("/api/resources", bearer, std::string(2 * 1024 * 1024, 'a'),
                                                   "application/x-www-form-urlencoded");
        QVERIFY(large);
        QCOMPARE(large->status, 413);
        QCOMPARE(m_client.get("/api/authentications", m_token)->status, 200);
    }

    void bodiesWaitForAHeadThatProvesTheCaller_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("status");

        // Each declares a body and sends none of it: the answer comes from the head alone.
        QTest::newRow("a task without a token") << QByteArray("POST /api/tasks/person HTTP/1.1") << QByteArray("401");
        QTest::newRow("resources with a wrong token")
            << QByteArray("POST /api/resources HTTP/1.1\r\nAuthorization: Bearer 0123456789abcdef0123456789abcdef")
            << QByteArray("401");
        QTest::newRow("an unknown address") << QByteArray("POST /api/nothing HTTP/1.1") << QByteArray("401");
        QTest::newRow("a callback naming no credentials")
            << QByteArray("POST /api/storage/callback HTTP/1.1\r\nX-Cutora-Callback-Signature: abc") << QByteArray("403");
        QTest::newRow("an unsigned upload") << QByteArray("PUT /cutora-local/images/a/b.jpg HTTP/1.1") << QByteArray("403");
        QTest::newRow("an upload to a refused key") << QByteArray("PUT /cutora-local/images/../b.jpg HTTP/1.1") << QByteArray("400");
        QTest::newRow("an upload to no bucket and key") << QByteArray("PUT /nothing HTTP/1.1") << QByteArray("404");
    }

    void bodiesWaitForAHeadThatProvesTheCaller()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, status);
        RawConnection connection(m_client.service.port());
        QVERIFY(connection.send(head.toStdString() + "\r\nHost: x\r\nContent-Length: 100\r\n\r\n"));
        // Well within the time the service would wait for the body.
        const std::string reply = connection.readUntilClosed(std::chrono::seconds(5));
        QVERIFY2(connection.closed(), reply.c_str());
        QCOMPARE(QByteArray::fromStdString(reply.substr(9, 3)), status);
    }

    void otherUsersTricklingBodiesDoNotStallTheOwner()
    {
        // Two other local users, each with twelve requests whose bodies come
        // a byte every few seconds: as many as there are workers.
        QTemporaryDir dir;
        ServiceTestClient shared;
        KSLocalService::Options options = shared.options(dir.filePath(QStringLiteral("service")));
        options.connections.identify = otherUsersByAddress;
        QVERIFY(shared.service.start(options));
        std::vector<std::unique_ptr<RawConnection>> others;
        for (const char *from : {"127.0.0.2", "127.0.0.3"}) {
            for (int i = 0; i < 12; ++i) {
                others.push_back(std::make_unique<RawConnection>(shared.service.port(), from));
                QVERIFY(others.back()->send("POST /api/tasks/person HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n"));
                others.back()->trickle(std::chrono::seconds(4));
            }
        }
        // Every one of them has been answered, or has a worker.
        QTRY_VERIFY(shared.service.connectionCounts().served >= 24
                    || std::all_of(others.begin(), others.end(), [](const auto &c) { return c->heardFromServer(); }));
        const auto client = shared.client();
        client->set_read_timeout(10, 0);
        const httplib::Result result =
            client->Get("/api/authentications", {{"Authorization", "Bearer " + shared.service.localToken().toStdString()}});
        QVERIFY(result);
        QCOMPARE(result->status, 200);
    }

    void callbacksMustComeFromTheStorage()
    {
        const httplib::Result result = m_client.client()->Post("/api/storage/callback",
                                                               "bucket=cutora-local&object=images/x/y.jpg",
                                                               "application/x-www-form-urlencoded");
        QVERIFY(result);
        QCOMPARE(result->status, 403);
    }

    void aPictureBecomesAMask()
    {
        const QString taskId = m_client.createTask(m_token, studioPicture(320, 240));
        QCOMPARE(taskId.size(), 32);
        const httplib::Result poll = m_client.get("/api/tasks/" + taskId.toStdString(), m_token);
        QVERIFY(poll);
        // The envelope's status is text, the task's status a number.
        QVERIFY(ServiceTestClient::json(poll).value(QStringLiteral("status")).isString());
        QVERIFY(ServiceTestClient::data(poll).value(QStringLiteral("status")).isDouble());

        const QJsonObject task = m_client.waitForTask(m_token, taskId);
        QCOMPARE(task.value(QStringLiteral("status")).toInt(), 2);
        QCOMPARE(task.value(QStringLiteral("engine")).toString(), QStringLiteral("classic-grabcut"));
        const QUrl maskUrl(task.value(QStringLiteral("mask_file_url")).toString());
        QVERIFY(maskUrl.isValid());
        QVERIFY(maskUrl.toString().startsWith(m_client.service.baseUrl()));
        // The address is the secret: 256 random bits.
        QVERIFY(QRegularExpression(QStringLiteral("^/api/masks/[0-9a-f]{64}\\.png$")).match(maskUrl.path()).hasMatch());

        // The signed address downloads without a token, as the client fetches it.
        const std::string signedAddress = maskUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
        const httplib::Result mask = m_client.client()->Get(signedAddress.c_str());
        QVERIFY(mask);
        QCOMPARE(mask->status, 200);
        const QImage grey = QImage::fromData(QByteArray::fromStdString(mask->body));
        QCOMPARE(grey.size(), QSize(320, 240));
        QVERIFY(grey.isGrayscale());
        QCOMPARE(qGray(grey.pixel(5, 5)), 0);           // backdrop
        QCOMPARE(qGray(grey.pixel(160, 100)), 255);     // subject
        QCOMPARE(qGray(grey.pixel(160, 235)), 255);     // subject touching the frame

        // A guessed name is not found.
        QString guessed = maskUrl.path();
        guessed[12] = guessed[12] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
        QCOMPARE(m_client.client()->Get(guessed.toStdString().c_str())->status, 404);
    }

    void aMaskNeedsItsTokenOrASignedAddress()
    {
        const QString taskId = m_client.createTask(m_token, studioPicture(64, 48));
        const QUrl maskUrl(m_client.waitForTask(m_token, taskId).value(QStringLiteral("mask_file_url")).toString());
        const std::string path = maskUrl.path().toStdString();
        const QUrlQuery query(maskUrl);
        const auto withQuery = [&](const QString &expires, const QString &signature) {
            return path + "?expires=" + expires.toStdString() + "&signature=" + signature.toStdString();
        };
        const QString expires = query.queryItemValue(QStringLiteral("expires"));
        QString otherSignature = query.queryItemValue(QStringLiteral("signature"));
        QVERIFY2(!otherSignature.isEmpty(), qPrintable(maskUrl.toString()));
        otherSignature[0] = otherSignature[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');

        // The name alone, which the log and any listing of the folder showed, is not enough.
        QCOMPARE(m_client.client()->Get(path.c_str())->status, 401);
        QCOMPARE(m_client.get(path, QStringLiteral("0123456789abcdef0123456789abcdef"))->status, 401);
        QCOMPARE(m_client.get(path, m_token)->status, 200);
        QCOMPARE(m_client.client()->Get(withQuery(expires, otherSignature).c_str())->status, 403);
        // The signature covers the expiry: a later one with the same signature is refused.
        const QString later = QString::number(expires.toLongLong() + 3600);
        QCOMPARE(m_client.client()->Get(withQuery(later, query.queryItemValue(QStringLiteral("signature"))).c_str())->status,
                 403);
        // An address is short-lived; the token still fetches the mask after it expired.
        m_client.clockOffsetMs->store(2LL * 3600 * 1000);
        const std::string signedAddress = maskUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
        QCOMPARE(m_client.client()->Get(signedAddress.c_str())->status, 403);
        QCOMPARE(m_client.get(path, m_token)->status, 200);
        m_client.clockOffsetMs->store(0);
    }

    void anotherAccountRevokesTheOneBefore()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("service"));
        QString oldToken, taskId, maskAddress;
        QJsonObject oldCredentials;
        {
            ServiceTestClient first;
            QVERIFY(first.start(folder));
            oldToken = first.service.localToken();
            taskId = first.createTask(oldToken, studioPicture(64, 48));
            const QJsonObject task = first.waitForTask(oldToken, taskId);
            QCOMPARE(task.value(QStringLiteral("status")).toInt(), 2);
            maskAddress = QUrl(task.value(QStringLiteral("mask_file_url")).toString())
                              .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            oldCredentials = first.credentials(oldToken);
        }
        QCOMPARE(filesUnder(folder), 2); // the upload and its mask

        ServiceTestClient second;
        KSLocalService::Options options = second.options(folder);
        options.accountEmail = QStringLiteral("other@example.org");
        options.token = QStringLiteral("fedcba9876543210fedcba9876543210");
        QVERIFY(second.service.start(options));
        QCOMPARE(second.get("/api/authentications", oldToken)->status, 401);
        QCOMPARE(second.put(oldCredentials, "picture bytes")->status, 403);
        // The new account sees nothing of the old one's, and the old one's
        // photo and mask are gone, with the address given out for the mask.
        QCOMPARE(second.get("/api/tasks/" + taskId.toStdString(), options.token)->status, 404);
        QCOMPARE(second.get("/api/authentications", options.token)->status, 200);
        QCOMPARE(second.client()->Get(maskAddress.toStdString().c_str())->status, 404);
        QCOMPARE(filesUnder(folder), 0);
    }

    void aNewTokenOrASignOutDropsTheAccountsFiles()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("service"));
        ServiceTestClient service;
        KSLocalService::Options options = service.options(folder);
        options.token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QVERIFY(service.service.start(options));
        QCOMPARE(service.waitForTask(options.token, service.createTask(options.token, studioPicture(64, 48)))
                     .value(QStringLiteral("status")).toInt(), 2);
        service.service.stop();

        // The same account with the same token keeps its files across a restart.
        QVERIFY(service.service.start(options));
        QCOMPARE(filesUnder(folder), 2);
        service.service.stop();
        // A new token ends the session of the one before: its files go.
        options.token = QStringLiteral("fedcba9876543210fedcba9876543210");
        QVERIFY(service.service.start(options));
        QCOMPARE(filesUnder(folder), 0);

        const QString taskId = service.createTask(options.token, studioPicture(64, 48));
        QCOMPARE(service.waitForTask(options.token, taskId).value(QStringLiteral("status")).toInt(), 2);
        QCOMPARE(filesUnder(folder), 2);
        // Signing out drops them at once; the account itself stays.
        QVERIFY(service.service.dropAccountData());
        QCOMPARE(filesUnder(folder), 0);
        QCOMPARE(service.get("/api/tasks/" + taskId.toStdString(), options.token)->status, 404);
        QCOMPARE(service.get("/api/authentications", options.token)->status, 200);
    }

    void aCallbackReportsOnlyItsOwnUpload()
    {
        const QJsonObject credentials = m_client.credentials(m_token);
        const std::string prefix =
            credentials.value(QStringLiteral("path")).toObject().value(QStringLiteral("images")).toString().toStdString();
        QCOMPARE(m_client.put(credentials, "the first picture")->status, 200);
        const int objectsBefore = storedObjectCount();

        // The client writes the callback body: this one names the first
        // upload instead of the object being stored.
        ServiceTestClient::Upload upload;
        upload.key = prefix + "second.jpg";
        upload.callbackJson = QJsonDocument(QJsonObject{
            {QStringLiteral("callbackUrl"),
             credentials.value(QStringLiteral("callback")).toObject().value(QStringLiteral("callbackUrl"))},
            {QStringLiteral("callbackBody"), QString::fromStdString("bucket=${bucket}&object=" + prefix + "picture.jpg")},
        }).toJson(QJsonDocument::Compact).toStdString();
        const httplib::Result result = m_client.put(credentials, "the second picture", upload);
        QVERIFY(result);
        QVERIFY2(result->body.find("CallbackFailed") != std::string::npos, result->body.c_str());
        QCOMPARE(storedObjectCount(), objectsBefore);
    }

    void unusablePicturesEndInAFailedTask_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        // A PNG header claiming 30000 x 30000 pixels, with nothing behind it.
        QByteArray huge = studioPicture(8, 8, "PNG");
        const char dimensions[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
        huge.replace(16, 8, QByteArray(dimensions, 8));
        const quint32 crc = crc32(huge.mid(12, 17)); // chunk type and data of IHDR
        for (int i = 0; i < 4; ++i)
            huge[29 + i] = char(crc >> (24 - 8 * i));
        QTest::newRow("above the pixel limit") << huge << "more than the limit";
        QTest::newRow("not a picture") << QByteArray("this is not a picture at all") << "not a picture";
        QTest::newRow("a truncated picture") << studioPicture(200, 150, "PNG").left(300) << "cannot be decoded";
        QTest::newRow("a picture of one pixel") << studioPicture(1, 1, "PNG") << "too small to cut out";
        // A blank wall: a fully transparent cut-out would be no success.
        QImage blank(200, 150, QImage::Format_RGB32);
        blank.fill(QColor(236, 238, 240));
        QByteArray blankBytes;
        QBuffer blankBuffer(&blankBytes);
        blankBuffer.open(QIODevice::WriteOnly);
        blank.save(&blankBuffer, "PNG");
        QTest::newRow("a picture without a subject") << blankBytes << "no subject found";
    }

    void unusablePicturesEndInAFailedTask()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString taskId = m_client.createTask(m_token, bytes, "object");
        QVERIFY(!taskId.isEmpty());
        const QJsonObject task = m_client.waitForTask(m_token, taskId);
        QCOMPARE(task.value(QStringLiteral("status")).toInt(), -1);
        QVERIFY2(task.value(QStringLiteral("error")).toString().contains(error),
                 qPrintable(task.value(QStringLiteral("error")).toString()));
        QVERIFY(!task.contains(QStringLiteral("mask_file_url")));
    }

    void aWaitingTaskSurvivesARestart()
    {
        QTemporaryDir dir;
        ServiceTestClient first;
        // No workers: the task can only wait.
        QVERIFY(first.start(dir.path(), 0));
        const QString token = first.service.localToken();
        const QString taskId = first.createTask(token, studioPicture(160, 120));
        QVERIFY(!taskId.isEmpty());
        QCOMPARE(statusOf(first, token, taskId), 0);
        first.service.stop();

        ServiceTestClient second;
        QVERIFY(second.start(dir.path(), 1));
        QCOMPARE(second.service.localToken(), token); // the local account keeps its token
        const QJsonObject task = second.waitForTask(token, taskId);
        QCOMPARE(task.value(QStringLiteral("status")).toInt(), 2);
    }

    void aRepeatedCreationGetsTheTaskAlreadyMade()
    {
        // A client whose creation's reply was lost with the service sends it
        // again, maybe to the service that took over: it must not start the
        // same cut-out twice.
        QTemporaryDir dir;
        ServiceTestClient first;
        QVERIFY(first.start(dir.path(), 0));
        const QString token = first.service.localToken();
        const QString resourceId = first.registeredUpload(token, studioPicture(160, 120));
        QVERIFY(!resourceId.isEmpty());
        const QString taskId = first.taskFor(token, resourceId);
        QCOMPARE(taskId.size(), 32);
        QCOMPARE(first.taskFor(token, resourceId), taskId);
        // Another type of the same upload is another cut-out.
        const QString objectTask = first.taskFor(token, resourceId, "object");
        QVERIFY(!objectTask.isEmpty() && objectTask != taskId);
        first.service.stop();

        ServiceTestClient second;
        QVERIFY(second.start(dir.path(), 1));
        // Cancelled while it waits behind the first: it ends in failure.
        QVERIFY(second.post("/api/tasks/" + objectTask.toStdString() + "/cancel", {}, token));
        QCOMPARE(second.taskFor(token, resourceId), taskId);
        QCOMPARE(second.waitForTask(token, taskId).value(QStringLiteral("status")).toInt(), 2);
        QCOMPARE(second.taskFor(token, resourceId), taskId);
        // A task that ended in failure is made anew.
        const QString again = second.taskFor(token, resourceId, "object");
        QVERIFY(!again.isEmpty() && again != objectTask);
        QCOMPARE(second.waitForTask(token, again).value(QStringLiteral("status")).toInt(), 2);
    }

    void aCancelledTasksUploadGoesAtOnce()
    {
        // No workers: the tasks wait, as a cut-out queued behind another does.
        QTemporaryDir dir;
        ServiceTestClient client;
        QVERIFY(client.start(dir.path(), 0));
        const QString token = client.service.localToken();
        const QString kept = client.createTask(token, studioPicture(96, 72));
        QCOMPARE(statusOf(client, token, kept), 0);
        const QString resourceId = client.registeredUpload(token, studioPicture(160, 120));
        const QString person = client.taskFor(token, resourceId);
        const QString object = client.taskFor(token, resourceId, "object");
        QVERIFY(!kept.isEmpty() && !person.isEmpty() && !object.isEmpty());
        QCOMPARE(storedObjectCount(client), 2);

        // The object cut-out of the same upload still waits for it.
        QVERIFY(client.post("/api/tasks/" + person.toStdString() + "/cancel", {}, token));
        QCOMPARE(storedObjectCount(client), 2);

        QVERIFY(client.post("/api/tasks/" + object.toStdString() + "/cancel", {}, token));
        QCOMPARE(storedObjectCount(client), 1);
        QCOMPARE(statusOf(client, token, object), -1);
        // Its record went with it: a new cut-out of it is refused, not failed later.
        QCOMPARE(client.post("/api/tasks/person", {{"file_id", resourceId.toStdString()}}, token)->status, 404);
        // Cancelling again changes nothing; the other job's upload stays.
        QVERIFY(client.post("/api/tasks/" + object.toStdString() + "/cancel", {}, token));
        QCOMPARE(storedObjectCount(client), 1);
        QCOMPARE(statusOf(client, token, kept), 0);
    }

    void filesOlderThanADayArePurged()
    {
        const QString taskId = m_client.createTask(m_token, studioPicture(96, 72));
        const QJsonObject task = m_client.waitForTask(m_token, taskId);
        const std::string maskPath = QUrl(task.value(QStringLiteral("mask_file_url")).toString()).path().toStdString();
        QCOMPARE(m_client.get(maskPath, m_token)->status, 200);

        // Twenty-three hours later everything is still there.
        m_client.clockOffsetMs->store(23LL * 3600 * 1000);
        QCOMPARE(m_client.service.purge(), 0);
        QCOMPARE(m_client.get(maskPath, m_token)->status, 200);

        m_client.clockOffsetMs->store(25LL * 3600 * 1000);
        QVERIFY(m_client.service.purge() >= 2); // at least this upload and its mask
        m_client.clockOffsetMs->store(0);
        QCOMPARE(storedObjectCount(), 0);
        QCOMPARE(QDir(m_client.service.dataDir() + QStringLiteral("/masks")).entryList(QDir::Files).size(), 0);
        QCOMPARE(m_client.get(maskPath, m_token)->status, 404);
        QCOMPARE(m_client.get("/api/tasks/" + taskId.toStdString(), m_token)->status, 404);

        // The service goes on working after a purge.
        QCOMPARE(m_client.waitForTask(m_token, m_client.createTask(m_token, studioPicture(64, 48)))
                     .value(QStringLiteral("status")).toInt(), 2);
    }
};

QTEST_MAIN(TestLocalService)
#include "tst_localservice.moc"
