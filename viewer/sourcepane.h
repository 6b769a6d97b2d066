// The source pane of the main window: the source view over the loaded file's text, with the map
// between its places and the nodes of the window's document. The map refers to the document's
// nodes, so it is dropped before the document goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "viewer/sourceview.h"

namespace skarvel {

class TDOMDocument;
class TDOMNode;

class TSourcePane : public TSourceView {
public:
  explicit TSourcePane(QWidget* Parent = nullptr);
  ~TSourcePane() override;

  // Shows FileName's text for Doc, read from it with positions; raises when it cannot be read.
  void Show(const std::string& FileName, TDOMDocument* Doc);
  // Shows nothing and lets go of the document.
  void Forget();
  // Highlights the node's markup and scrolls to it; nothing for a node without a place.
  void ShowNode(TDOMNode* Node);
  // The innermost node at Place; nothing without a document or outside its nodes.
  TDOMNode* NodeAt(TSourcePlace Place) const;

  // The text was clicked on a node.
  std::function<void(TDOMNode*)> OnNodeClicked;

private:
  std::unique_ptr<TNodeLocator> FLocator;
};

}  // namespace skarvel
