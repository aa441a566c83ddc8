/*
 * Checks the limits on the app's configuration, its decoding from JSON and its way through a
 * settings store and back. A text gives either a whole configuration or none; the store turns
 * "none" into the default configuration without touching what is stored. The tests share one INI
 * file, which init() empties before each test and data row. Where a value has to last, the test
 * saves it through one QSettings object and loads it through a second one on the same file.
 */
#include "settings/appconfiguration.h"
#include "settings/fontsizes.h"
#include "settings/userdefaultsconfigurationstore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

class TestAppConfiguration : public QObject {
    Q_OBJECT

private:
    // The folder lives as long as the test object, so settings.ini outlasts a single test; without
    // the clear() in init(), a value saved by one row could be loaded by the next.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settings =
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_settings->clear();
    }

    void clamp_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("clamped");
        QTest::newRow("below minimum") << 7.5 << 8.0;
        QTest::newRow("above maximum") << 40.5 << 40.0;
        QTest::newRow("inside, not rounded") << 12.5 << 12.5;
        QTest::newRow("limits themselves") << 8.0 << 8.0;
        // NaN compares false with both limits, so plain comparisons could let it through; it must
        // come out as the minimum. Infinity does compare and is cut to 40.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 8.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 40.0;
    }

    void clamp()
    {
        QFETCH(double, size);
        QFETCH(double, clamped);
        QCOMPARE(FontSizes::clamp(size), clamped);
        // The constructor must apply the same limits, so that a configuration built with 7.5 holds
        // 8.
        QCOMPARE(AppConfiguration(size, DiffLayoutMode::split).fontSize, clamped);
    }

    void defaults()
    {
        QCOMPARE(AppConfiguration::defaultConfiguration().fontSize, 13.0);
        QCOMPARE(AppConfiguration::defaultConfiguration().diffLayout, DiffLayoutMode::unified);
        QCOMPARE(FontSizes::defaultSize, 13.0);
        QCOMPARE(FontSizes::step, 1.0);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<int>("layout");
        // The layout travels through the table as an int and is cast back in decoding(). In rows
        // that don't decode, 0.0 and 0 are placeholders that aren't compared.
        const int split = int(DiffLayoutMode::split);
        const int unified = int(DiffLayoutMode::unified);
        QTest::newRow("both") << QByteArray(R"({"fontSize": 17, "diffLayout": "split"})") << true << 17.0
                              << split;
        QTest::newRow("size clamped up, layout kept")
            << QByteArray(R"({"fontSize": 2, "diffLayout": "split"})") << true << 8.0 << split;
        QTest::newRow("missing layout") << QByteArray(R"({"fontSize": 100})") << true << 40.0 << unified;
        QTest::newRow("missing size") << QByteArray(R"({"diffLayout": "split"})") << true << 13.0 << split;
        QTest::newRow("empty object") << QByteArray("{}") << true << 13.0 << unified;
        QTest::newRow("extra keys ignored")
            << QByteArray(R"({"fontSize": 14.5, "theme": 1})") << true << 14.5 << unified;
        // One bad value rejects the whole text: the valid size 15 is not kept beside an unknown
        // layout. A missing key is no error and takes its default, and a size out of range is
        // clamped.
        QTest::newRow("unknown layout")
            << QByteArray(R"({"fontSize": 15, "diffLayout": "columns"})") << false << 0.0 << 0;
        QTest::newRow("layout of wrong case")
            << QByteArray(R"({"diffLayout": "Split"})") << false << 0.0 << 0;
        QTest::newRow("size as string") << QByteArray(R"({"fontSize": "15"})") << false << 0.0 << 0;
        QTest::newRow("layout as number") << QByteArray(R"({"diffLayout": 1})") << false << 0.0 << 0;
        QTest::newRow("array") << QByteArray("[13]") << false << 0.0 << 0;
        QTest::newRow("not JSON") << QByteArray("fontSize=13") << false << 0.0 << 0;
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(double, fontSize);
        QFETCH(int, layout);
        const std::optional<AppConfiguration> decoded = AppConfiguration::fromJson(json);
        QCOMPARE(decoded.has_value(), decodes);
        if (decodes)
            QCOMPARE(*decoded, AppConfiguration(fontSize, DiffLayoutMode(layout)));

        // Through the store, anything undecodable is the whole default configuration and the
        // stored bytes stay.
        const auto store = UserDefaultsConfigurationStore<AppConfiguration>::standard(*m_settings);
        // The bytes are put in directly rather than through save(), which takes a configuration
        // and so can't store text that doesn't decode. The last check makes sure that load()
        // doesn't repair or overwrite them.
        m_settings->setValue(store.key(), json);
        QCOMPARE(store.load(), decodes ? *decoded : AppConfiguration::defaultConfiguration());
        QCOMPARE(m_settings->value(store.key()).toByteArray(), json);
    }

    void whitespaceChoice_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("ignoresWhitespace");
        QTest::newRow("hidden") << QByteArray(R"({"fontSize": 15, "ignoreWhitespace": true})") << true
                                << true;
        QTest::newRow("shown") << QByteArray(R"({"ignoreWhitespace": false})") << true << false;
        QTest::newRow("absent: shown") << QByteArray(R"({"fontSize": 15})") << true << false;
        QTest::newRow("as string") << QByteArray(R"({"ignoreWhitespace": "true"})") << false << false;
        QTest::newRow("as number") << QByteArray(R"({"ignoreWhitespace": 1})") << false << false;
    }

    void whitespaceChoice()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(bool, ignoresWhitespace);
        const std::optional<AppConfiguration> decoded = AppConfiguration::fromJson(json);
        QCOMPARE(decoded.has_value(), decodes);
        if (!decodes)
            return;
        QCOMPARE(decoded->ignoresWhitespace, ignoresWhitespace);
        // Remembered across a new settings object, with the other settings.
        UserDefaultsConfigurationStore<AppConfiguration>::standard(*m_settings).save(*decoded);
        QSettings reopened(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        QCOMPARE(UserDefaultsConfigurationStore<AppConfiguration>::standard(reopened).load(), *decoded);
        // The default leaves the stored value as it always was.
        const QByteArray stored = *decoded->toJson();
        QCOMPARE(stored.contains("ignoreWhitespace"), ignoresWhitespace);
    }

    void storeUsesTheBundleKey()
    {
        const auto store = UserDefaultsConfigurationStore<AppConfiguration>::standard(*m_settings);
        // The key is spelled out because settings already saved are found under it; with another
        // key, load() would give the defaults instead.
        QCOMPARE(store.key(), QStringLiteral("app.cendry.Cendry.appConfiguration.v2"));
        QCOMPARE(store.defaultValue(), AppConfiguration::defaultConfiguration());
    }

    void freshInstallationLoadsDefaults()
    {
        const auto store = UserDefaultsConfigurationStore<AppConfiguration>::standard(*m_settings);
        QCOMPARE(store.load(), AppConfiguration(13, DiffLayoutMode::unified));
    }

    void storedValueThatIsNotDataLoadsDefaults()
    {
        const auto store = UserDefaultsConfigurationStore<AppConfiguration>::standard(*m_settings);
        // 17 would be a valid font size, but a bare number is not the JSON the store keeps, so the
        // default size 13 is expected.
        m_settings->setValue(store.key(), 17);
        QCOMPARE(store.load(), AppConfiguration::defaultConfiguration());
    }

    void saveAndLoadSurviveANewSettingsObject()
    {
        const AppConfiguration configuration(17, DiffLayoutMode::split);
        UserDefaultsConfigurationStore<AppConfiguration>::standard(*m_settings).save(configuration);
        // Read past the store's load(), to show that the stored value itself is JSON that
        // fromJson() accepts.
        const QByteArray stored =
            m_settings->value(UserDefaultsConfigurationStore<AppConfiguration>::standardKey()).toByteArray();
        QCOMPARE(AppConfiguration::fromJson(stored), configuration);

        QSettings reopened(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        QCOMPARE(UserDefaultsConfigurationStore<AppConfiguration>::standard(reopened).load(), configuration);
    }
};

QTEST_GUILESS_MAIN(TestAppConfiguration)
#include "tst_appconfiguration.moc"
