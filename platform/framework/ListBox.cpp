#include "framework/ListBox.h"

#include "framework/Window.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace fw {

QFont makeFont(const String& name, double size, bool bold, bool italic, bool underline);

class ListModel : public QAbstractListModel {
public:
    std::vector<std::vector<String>> rows; // column 0 is the row text

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows.size()))
            return QVariant();
        return QString::fromStdString(rows[static_cast<std::size_t>(index.row())][0]);
    }
    void reset(std::vector<std::vector<String>> r)
    {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
    void append(const String& text)
    {
        const int n = static_cast<int>(rows.size());
        beginInsertRows(QModelIndex(), n, n);
        rows.push_back({text});
        endInsertRows();
    }
    void removeAt(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
    }
    void changed(int row) { emit dataChanged(index(row), index(row)); }
};

namespace {

// Lets the program paint a row's background and text, as the framework's events do.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListBox* owner)
        : m_owner(owner)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        p->save();
        p->translate(option.rect.topLeft());
        Graphics g(p, option.rect.width(), option.rect.height());
        const bool selected = option.state & QStyle::State_Selected;
        bool bgDone = false;
        if (m_owner->CellBackgroundPaint)
            bgDone = m_owner->CellBackgroundPaint(g, row, 0);
        if (!bgDone) {
            if (selected)
                p->fillRect(0, 0, option.rect.width(), option.rect.height(), option.palette.highlight());
        }
        bool textDone = false;
        const int baseline = (option.rect.height() + p->fontMetrics().ascent() - p->fontMetrics().descent()) / 2;
        QColor textColour = selected && !bgDone ? option.palette.highlightedText().color() : option.palette.text().color();
        if (m_owner->CellTextPaint) {
            textDone = m_owner->CellTextPaint(g, row, 0, 4, baseline);
            // the handler chose the colour the framework draws the text in
            textColour = QColor(g.ForeColor.r, g.ForeColor.g, g.ForeColor.b);
        }
        if (!textDone) {
            p->setFont(option.font);
            p->setPen(textColour);
            const QString text = index.data().toString();
            p->drawText(QRect(4, 0, option.rect.width() - 8, option.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        p->fontMetrics().elidedText(text, Qt::ElideRight, option.rect.width() - 8));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(10, m_owner->DefaultRowHeight);
    }

private:
    ListBox* m_owner;
};

class ListView : public QListView {
public:
    explicit ListView(ListBox* owner)
        : m_owner(owner)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        if (m_owner->MouseDown && m_owner->MouseDown(at.x(), at.y()))
            return;
        QListView::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const QModelIndex idx = indexAt(e->position().toPoint());
        if (idx.isValid() && m_owner->CellAction)
            m_owner->CellAction(idx.row(), 0);
        QListView::mouseDoubleClickEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (m_owner->KeyDown && m_owner->KeyDown(e->text().toStdString()))
            return;
        QListView::keyPressEvent(e);
    }

private:
    ListBox* m_owner;
};

} // namespace

ListBox::ListBox(Window* owner)
    : Control(owner)
    , m_model(std::make_unique<ListModel>())
{
    auto* view = new ListView(this);
    view->setModel(m_model.get());
    view->setUniformItemSizes(true);
    view->setItemDelegate(new RowDelegate(this));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     [this](const QModelIndex& current, const QModelIndex&) {
                         selectionChangedByUser(current.isValid() ? current.row() : -1);
                     });
    attach(view);
}

ListBox::~ListBox()
{
    if (auto* view = static_cast<QListView*>(widget()))
        view->setModel(nullptr);
}

void ListBox::selectionChangedByUser(int row)
{
    if (row == m_index)
        return;
    m_index = row;
    if (Change)
        Change();
}

void ListBox::AddRow(const String& text) { m_model->append(text); }

void ListBox::SetRows(std::vector<String> rows)
{
    std::vector<std::vector<String>> r;
    r.reserve(rows.size());
    for (auto& t : rows)
        r.push_back({std::move(t)});
    auto* view = static_cast<QListView*>(widget());
    const QSignalBlocker block(view->selectionModel());
    m_model->reset(std::move(r));
    m_index = -1;
}

void ListBox::DeleteAllRows()
{
    auto* view = static_cast<QListView*>(widget());
    const QSignalBlocker block(view->selectionModel());
    m_model->reset({});
    m_index = -1;
}

void ListBox::RemoveRow(int row)
{
    if (row < 0 || row >= ListCount())
        return;
    auto* view = static_cast<QListView*>(widget());
    {
        const QSignalBlocker block(view->selectionModel());
        m_model->removeAt(row);
    }
    if (m_index == row)
        m_index = -1;
    else if (m_index > row)
        --m_index;
}

int ListBox::ListCount() const { return static_cast<int>(m_model->rows.size()); }

String ListBox::List(int row) const { return Cell(row, 0); }

String ListBox::Cell(int row, int column) const
{
    if (row < 0 || row >= ListCount())
        return String();
    const auto& cells = m_model->rows[static_cast<std::size_t>(row)];
    return column >= 0 && column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)] : String();
}

void ListBox::setCell(int row, int column, const String& text)
{
    if (row < 0 || row >= ListCount() || column < 0)
        return;
    auto& cells = m_model->rows[static_cast<std::size_t>(row)];
    if (static_cast<int>(cells.size()) <= column)
        cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = text;
    m_model->changed(row);
}

void ListBox::setListIndex(int row)
{
    if (row < -1 || row >= ListCount())
        row = -1;
    auto* view = static_cast<QListView*>(widget());
    {
        const QSignalBlocker block(view->selectionModel());
        if (row < 0) {
            view->clearSelection();
            view->setCurrentIndex(QModelIndex());
        } else {
            view->setCurrentIndex(m_model->index(row));
            view->scrollTo(m_model->index(row));
        }
    }
    m_index = row;
    if (Change)
        Change();
}

void ListBox::applyStyle()
{
    widget()->setFont(makeFont(style.TextFont, style.TextSize, style.Bold, style.Italic, style.Underline));
}

} // namespace fw
