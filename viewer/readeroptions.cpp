// The reader options menu and their settings.
#include "viewer/readeroptions.h"

#include <QSettings>

namespace skarvel {

namespace {

// The options in menu order: the caption, the settings key and the field.
struct TOptionItem {
  const char* Caption;
  // Part of the name under which the choice is saved. After a rename the old entry is no longer
  // found and the option falls back to its default.
  const char* Key;
  bool TViewerReaderOptions::*Field;
};
// A row's index is also the index of its action in FActions. A new option needs Count raised with
// it: too many rows do not compile, too few leave entries whose pointers are null.
constexpr TOptionItem Items[TReaderOptionsMenu::Count] = {
    {"Validate", "validate", &TViewerReaderOptions::Validate},
    {"Namespaces", "namespaces", &TViewerReaderOptions::Namespaces},
    {"Expand Entities", "expandEntities", &TViewerReaderOptions::ExpandEntities},
    {"Preserve Whitespace", "preserveWhitespace", &TViewerReaderOptions::PreserveWhitespace},
    {"Ignore Comments", "ignoreComments", &TViewerReaderOptions::IgnoreComments},
    {"CDATA as Text", "cdataAsText", &TViewerReaderOptions::CDataAsText},
    {"Use Catalogs", "useCatalogs", &TViewerReaderOptions::UseCatalogs},
};

QString KeyOf(const TOptionItem& Item) { return QStringLiteral("readerOptions/") + QLatin1String(Item.Key); }

}  // namespace

void TViewerReaderOptions::ApplyTo(TDOMParseOptions& O) const {
  O.Validate = Validate;
  O.Namespaces = Namespaces;
  O.ExpandEntities = ExpandEntities;
  O.PreserveWhitespace = PreserveWhitespace;
  O.IgnoreComments = IgnoreComments;
  O.CDataAsText = CDataAsText;
  // An unset CatalogFiles stands for the default catalogs and a set but empty one for none, so
  // switching catalogs off has to emplace, not reset.
  if (UseCatalogs)
    O.CatalogFiles.reset();
  else
    O.CatalogFiles.emplace();
}

TViewerReaderOptions LoadReaderOptions(QSettings& Settings) {
  TViewerReaderOptions O;
  // O still holds the struct's defaults when a field is passed as the fallback: with nothing
  // saved, UseCatalogs stays true and the others false.
  for (const TOptionItem& Item : Items)
    O.*Item.Field = Settings.value(KeyOf(Item), O.*Item.Field).toBool();
  return O;
}

void SaveReaderOptions(QSettings& Settings, const TViewerReaderOptions& O) {
  for (const TOptionItem& Item : Items)
    Settings.setValue(KeyOf(Item), O.*Item.Field);
}

TReaderOptionsMenu::TReaderOptionsMenu(QWidget* Parent) : QMenu(QStringLiteral("Reader Options"), Parent) {
  for (int I = 0; I < Count; ++I) {
    FActions[I] = addAction(QString::fromLatin1(Items[I].Caption));
    FActions[I]->setCheckable(true);
    // triggered, unlike toggled, comes only from the user (and from trigger()).
    connect(FActions[I], &QAction::triggered, this, [this] {
      // The action has already flipped its check when triggered arrives, so Options() includes the
      // switch just made.
      if (OnChanged)
        OnChanged(Options());
    });
  }
}

TViewerReaderOptions TReaderOptionsMenu::Options() const {
  TViewerReaderOptions O;
  for (int I = 0; I < Count; ++I)
    O.*Items[I].Field = FActions[I]->isChecked();
  return O;
}

void TReaderOptionsMenu::SetOptions(const TViewerReaderOptions& O) {
  // setChecked emits toggled but not triggered, so the constructor's handler stays quiet.
  for (int I = 0; I < Count; ++I)
    FActions[I]->setChecked(O.*Items[I].Field);
}

}  // namespace skarvel
