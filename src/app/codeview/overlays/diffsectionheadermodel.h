#pragma once

#include <QString>
#include <QStringList>
#include <optional>

/// What one sticky file header bar shows; identity is the path.
struct DiffSectionHeaderModel {
    enum class StatusTint { green, red, purple, orange, blue };

    QString path;
    int row = 1; // 1-based row of the file's header line
    QString fileName;
    QString directory{};
    std::optional<QString> statusLabel{};
    StatusTint statusTint = StatusTint::blue;
    int additions = 0;
    int deletions = 0;
    bool isCollapsed = false;
    int hiddenLineCount = 0;
    /// Only whitespace changed and the review hides such changes: the bar reads as collapsed and
    /// says "Whitespace only" where a collapsed file says how many lines it hides.
    bool isWhitespaceOnly = false;
    /// The whole file is shown, not only its patch (the menu's "Show Whole File" is checked).
    bool showsWholeFile = false;
    /// The file has lines to show whole (not a message in place of its patch).
    bool canShowWholeFile = true;
    /// A badge that asks for the reader's attention ("Changed since reviewed"), none for no badge.
    std::optional<QString> attentionLabel{};
    /// The file was collapsed or expanded and its rows are still being rebuilt: the "Reviewed"
    /// box already shows the state asked for.
    bool isTogglePending = false;
    /// Why a reader skims the file ("Generated", "Lock file", "Minified"), none for no badge.
    std::optional<QString> skimLabel{};
    /// "Binary" for a file whose content git shows no lines of, none otherwise.
    std::optional<QString> binaryLabel{};
    /// Collapsed at first for the reader to skim, not reviewed: the "Reviewed" box is clear, and
    /// ticking it marks the file reviewed without opening it.
    bool isFolded = false;
    /// "old/path → new/path" for a renamed or copied file, shown in place of name and directory.
    QString renameText{};
    /// Where the file's changes lie: "committed", "staged", "unstaged", "untracked".
    QStringList changeMarks{};
    /// The review's size budget left the file's patch out: the bar offers "Load Diff" and "Load All".
    bool isDeferred = false;

    bool operator==(const DiffSectionHeaderModel &) const = default;
};
