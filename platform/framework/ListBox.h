#pragma once

#include "framework/Controls.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace fw {

class ListModel;

// A list of text rows backed by a model and a view, so large lists stay quick.
class ListBox : public Control {
public:
    explicit ListBox(Window* owner);
    ~ListBox() override;

    void AddRow(const String& text);
    // Replaces every row at once: one model reset, no work per row in the view. The texts are
    // copied, so the views need to live only for the call.
    void SetRows(const std::vector<std::string_view>& rows);
    void DeleteAllRows();
    void RemoveRow(int row);
    int ListCount() const;
    String List(int row) const;
    String Cell(int row, int column) const;
    void setCell(int row, int column, const String& text);

    int ListIndex() const { return m_index; }
    // Single selection: the row at ListIndex.
    bool Selected(int row) const;
    // The row under a point of the list's own coordinates, -1 for none.
    int RowFromXY(int x, int y) const;
    // Raises Change (also when nothing changes, as the framework did).
    void setListIndex(int row);

    int DefaultRowHeight = 20;
    TextStyle style;
    void applyStyle();

    std::function<void()> Change;
    std::function<bool(int, int)> MouseDown;
    std::function<bool(Graphics&, int row, int column)> CellBackgroundPaint;
    std::function<bool(Graphics&, int row, int column, int x, int y)> CellTextPaint;
    std::function<void(int row, int column)> CellAction;
    std::function<bool(const String&)> KeyDown;

    // Stand-in internals.
    void selectionChangedByUser(int row);

private:
    std::unique_ptr<ListModel> m_model;
    int m_index = -1;
};

} // namespace fw
