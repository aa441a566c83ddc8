#pragma once

#include "git/gitchangecontext.h"
#include "review/widgets/pickerpopup.h"

class BasePickerModel;

/// The base picker's list: a popup under the toolbar's base button with a filter field over
/// "Automatic" and the repository's branches and tags, newest first (name, kind and date per
/// row), the base compared with marked; its left edge at its button's.
class BasePickerPopup : public PickerPopup {
    Q_OBJECT

public:
    explicit BasePickerPopup(QWidget *parent = nullptr);

    void setRefs(const QList<GitRefSummary> &refs);
    /// The chosen base (empty: "Automatic") and what discovery found (empty: none or not asked).
    void setCurrent(const QString &chosenBase, const QString &discovered);
    BasePickerModel *model() const { return m_model; }

signals:
    /// A row was chosen (empty: "Automatic"); the popup has closed.
    void baseChosen(const QString &base);

protected:
    void setFilterText(const QString &text) override;
    int currentRow() const override;
    void rowChosen(int row) override;
    QString noMatchText(const QString &filter) const override;
    int rowHeight() const override;

private:
    BasePickerModel *m_model = nullptr;
};
