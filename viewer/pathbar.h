// The Go to Path field: a node path typed in and Enter selects the node it names.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace skarvel {

class TSkarvelWindow;

class TPathBar : public QWidget {
public:
  explicit TPathBar(TSkarvelWindow& Window, QWidget* Parent = nullptr);

  // Shows the field, holding the path of the selection, with the focus in it.
  void Open(const QString& CurrentPath);
  void Close();
  // Selects the node the field names; says so in the field when there is none.
  void Go();

  QLineEdit* Field() const { return FField; }

private:
  TSkarvelWindow& FWindow;
  QLineEdit* FField;
  QLabel* FMessage;
};

}  // namespace skarvel
