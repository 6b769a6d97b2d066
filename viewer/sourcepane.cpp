// The source pane.
#include "viewer/sourcepane.h"

namespace skarvel {

TSourcePane::TSourcePane(QWidget* Parent) : TSourceView(Parent) {
  OnPlaceClicked = [this](TSourcePlace Place) {
    if (TDOMNode* Node = NodeAt(Place); Node && OnNodeClicked)
      OnNodeClicked(Node);
  };
}

TSourcePane::~TSourcePane() = default;

// The file is loaded into a fresh text first, so when LoadFile raises, the pane keeps its former
// text and map.
void TSourcePane::Show(const std::string& FileName, TDOMDocument* Doc) {
  auto Text = std::make_shared<TSourceText>();
  Text->LoadFile(FileName);
  // Built while Text still points to the text, since the move into SetText below leaves it null.
  FLocator = std::make_unique<TNodeLocator>(Doc, *Text);
  SetText(std::move(Text));
}

void TSourcePane::Forget() {
  FLocator.reset();
  SetText(nullptr);
}

// A node without a place also clears the former highlight.
void TSourcePane::ShowNode(TDOMNode* Node) {
  TSourcePlace Start, End;
  if (FLocator && Node && FLocator->Extent(Node, Start, End))
    ShowRange(Start, End);
  else
    ClearHighlight();
}

TDOMNode* TSourcePane::NodeAt(TSourcePlace Place) const { return FLocator ? FLocator->NodeAt(Place) : nullptr; }

}  // namespace skarvel
