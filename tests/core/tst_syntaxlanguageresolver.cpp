/*
 * Checks which syntax highlighting language a file location leads to, or that it leads to none. A
 * table pairs locations with expected names, and a single test looks each one up through
 * SyntaxLanguageResolver::languageName. The cases cover whole file names and last extensions,
 * along with near misses that must stay without a language. The listed files need not exist, as
 * only their names matter.
 */
#include "documents/syntaxlanguageresolver.h"

#include <QtTest>

class TestSyntaxLanguageResolver : public QObject {
    Q_OBJECT

private slots:
    void languageName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // empty: no language

        // File names are compared exactly, letter case included.
        QTest::newRow("Makefile") << "/repo/Makefile"
                                  << "makefile";
        QTest::newRow("makefile lower case") << "/repo/makefile"
                                             << "";
        QTest::newRow("GNUmakefile") << "/repo/GNUmakefile"
                                     << "";
        QTest::newRow("Dockerfile") << "/repo/docker/Dockerfile"
                                    << "dockerfile";
        // The beginning of a name is not enough: this one differs from Dockerfile as a whole, and
        // dev is no known extension.
        QTest::newRow("Dockerfile.dev has extension dev") << "/repo/Dockerfile.dev"
                                                          << "";
        QTest::newRow("Package.swift by name") << "/repo/Package.swift"
                                               << "swift";
        QTest::newRow("Podfile") << "/repo/ios/Podfile"
                                 << "ruby";
        QTest::newRow(".bashrc has no extension") << "/home/me/.bashrc"
                                                  << "bash";
        QTest::newRow(".zshrc") << "/home/me/.zshrc"
                                << "bash";
        QTest::newRow(".profile") << "/home/me/.profile"
                                  << "";
        // A leading dot does not start an extension, so sh is not looked up here. The hidden file
        // .eslintrc.json further down does have an extension, after its second dot.
        QTest::newRow("hidden file named like an extension") << "/repo/.sh"
                                                             << "";

        // Extensions are lower-cased; only the last one counts.
        QTest::newRow("README.MD") << "/repo/README.MD"
                                   << "markdown";
        QTest::newRow("Main.JAVA") << "/repo/Main.JAVA"
                                   << "java";
        QTest::newRow("index.d.ts") << "/repo/types/index.d.ts"
                                    << "typescript";
        QTest::newRow(".h is objectivec") << "/repo/include/parse.h"
                                          << "objectivec";
        QTest::newRow(".hpp") << "/repo/include/parse.hpp"
                              << "cpp";
        QTest::newRow(".cc") << "/repo/parse.cc"
                             << "cpp";
        QTest::newRow(".sass") << "/repo/style.sass"
                               << "scss";
        QTest::newRow(".vue") << "/repo/App.vue"
                              << "xml";
        QTest::newRow(".plist") << "/repo/Info.plist"
                                << "xml";
        QTest::newRow(".yml") << "/repo/.github/ci.yml"
                              << "yaml";
        QTest::newRow("hidden file with an extension") << "/repo/.eslintrc.json"
                                                       << "json";
        QTest::newRow("LICENSE") << "/repo/LICENSE"
                                 << "";
        QTest::newRow("unknown extension") << "/repo/notes.txt"
                                           << "";
        QTest::newRow("trailing dot") << "/repo/build."
                                      << "";
        // Searching the whole location for its last dot would find the one in v1.2, so only the
        // part after the last slash may be searched.
        QTest::newRow("dot in a folder name only") << "/repo/v1.2/CHANGES"
                                                   << "";
        QTest::newRow("relative name") << "script.py"
                                       << "python";
    }

    void languageName()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const std::optional<QString> language = SyntaxLanguageResolver::languageName(url);
        QCOMPARE(language.value_or(QString()), expected);
        // The comparison above cannot tell a missing result from an empty string. This one demands
        // a missing result wherever the table expects no language.
        QCOMPARE(language.has_value(), !expected.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSyntaxLanguageResolver)
#include "tst_syntaxlanguageresolver.moc"
