// The reader options the viewer offers (View > Reader Options): a checkable menu over the
// options, and keeping the choice between runs in the application's settings. The defaults
// are the options the window has always loaded with: all off, the default catalogs used.
#pragma once

#include <QMenu>

#include <functional>

#include "xmlread/xmlread.h"

class QAction;
class QSettings;

namespace skarvel {

struct TViewerReaderOptions {
  bool Validate = false;
  bool Namespaces = false;
  bool ExpandEntities = false;
  bool PreserveWhitespace = false;
  bool IgnoreComments = false;
  bool CDataAsText = false;
  bool UseCatalogs = true;  // the default catalogs, or none
  bool operator==(const TViewerReaderOptions&) const = default;

  // The parser options these stand for.
  void ApplyTo(TDOMParseOptions& Options) const;
};

TViewerReaderOptions LoadReaderOptions(QSettings& Settings);
void SaveReaderOptions(QSettings& Settings, const TViewerReaderOptions& Options);

// "Reader Options" with one checkable item an option, in the order of the struct.
class TReaderOptionsMenu : public QMenu {
public:
  explicit TReaderOptionsMenu(QWidget* Parent = nullptr);
  TViewerReaderOptions Options() const;
  // Sets the checks without calling OnChanged.
  void SetOptions(const TViewerReaderOptions& Options);
  QAction* Action(int Index) const { return FActions[Index]; }
  static constexpr int Count = 7;

  // An item was switched by the user: the new options (the window reloads the file).
  std::function<void(const TViewerReaderOptions&)> OnChanged;

private:
  QAction* FActions[Count];
};

}  // namespace skarvel
