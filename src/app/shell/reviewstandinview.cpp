/*
 * Lists a project's changed files as plain rows under a title line, keeping no copy of the data: a
 * tree or title signal leads to a full redraw from the project's current state. The constructor
 * connects first, draws what is there and only then asks for the load, so a change signalled
 * during that call is already heard.
 */
#include "shell/reviewstandinview.h"

#include "shell/appstate.h"
#include "theme/textstyle.h"

#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

ReviewStandInView::ReviewStandInView(AppState &project, QWidget *parent)
    : QWidget(parent)
    , m_project(project)
{
    setObjectName(QStringLiteral("review-stand-in"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setContentsMargins(14, 10, 14, 10);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyle::sized(font(), 13, QFont::DemiBold));
    m_files = new QListWidget(this);
    m_files->setFrameShape(QFrame::NoFrame);
    m_files->setUniformItemSizes(true);
    layout->addWidget(m_title);
    layout->addWidget(m_files, 1);

    connect(&project, &AppState::changeTreeStateChanged, this, &ReviewStandInView::showChangeTree);
    connect(&project, &AppState::navigationTitleChanged, this, &ReviewStandInView::showChangeTree);
    connect(&project, &AppState::configurationChanged, this, &ReviewStandInView::applyFontSize);
    applyFontSize();
    showChangeTree();
    project.loadChangeTreeIfNeeded();
}

void ReviewStandInView::showChangeTree()
{
    // Both values go in with one arg() call, so a title that itself contains "%2" is left as it
    // is.
    m_title->setText(QStringLiteral("%1 — %2").arg(m_project.navigationTitle(),
                                                   QDir::toNativeSeparators(m_project.rootUrl())));
    m_files->clear();
    const AppState::ChangeTreeState &tree = m_project.changeTreeState();
    switch (tree.kind) {
    case AppState::ChangeTreeState::Kind::loading:
        m_files->addItem(QStringLiteral("Loading…"));
        return;
    case AppState::ChangeTreeState::Kind::notRepository:
        m_files->addItem(tree.message);
        return;
    case AppState::ChangeTreeState::Kind::loaded:
        break;
    }
    // Only the loaded kind gets this far, and it must come with a context: there is no check here.
    const GitChangeContext &context = *tree.context;
    m_files->addItem(QStringLiteral("%1 — %2").arg(context.branchName,
                                                   context.baseRef.value_or(QStringLiteral("working tree"))));
    for (const GitChangedFile &file : context.files) {
        // The name is padded to 12 characters: one of 8 gets 4 spaces, then the pattern's 2, so
        // paths start after 14 characters. Longer names are not cut.
        QString line = QStringLiteral("%1  %2").arg(file.status.name(), -12).arg(file.path);
        if (file.oldPath)
            line += QStringLiteral(" ← %1").arg(*file.oldPath);
        m_files->addItem(line);
    }
}

// Only the list follows the configured size; the title keeps the font set in the constructor.
void ReviewStandInView::applyFontSize()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(m_project.configuration().fontSize);
    m_files->setFont(font);
}
