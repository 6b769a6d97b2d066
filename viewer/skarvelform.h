// The main window's logic: loading a file into the current document, showing the document as a
// tree and the selected node's details. It talks to its components only through widgets.h, so
// it runs without any widget library.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "viewer/widgets.h"
#include "xmlutils/exception.h"

namespace skarvel {

class TDOMDocumentType;
class TDOMNamedNodeMap;
class TXMLDocument;

class TSkarvelForm {
public:
  // Loads a file into Doc as ReadXMLFile does: Doc is set to the document built, also the
  // partial one when it raises. Gives the reader's warnings, one message each.
  using TLoadProc =
      std::function<std::vector<std::string>(TXMLDocument*& Doc, const std::string& FileName)>;
  // Starts loading a file elsewhere (another thread); the load ends in LoadFinished, or not at
  // all when it is cancelled. The current document stays until then. An empty name only stops
  // a load still running.
  using TStartLoadProc = std::function<void(const std::string& FileName)>;

  // The first form loads in its handler; the second starts loads and finishes them later.
  TSkarvelForm(const TSkarvelWidgets& Widgets, TLoadProc Load);
  TSkarvelForm(const TSkarvelWidgets& Widgets, TStartLoadProc StartLoad);
  ~TSkarvelForm();
  TSkarvelForm(const TSkarvelForm&) = delete;
  TSkarvelForm& operator=(const TSkarvelForm&) = delete;

  // Args are the command-line arguments after the program name, UTF-8.
  void FormCreate(const std::vector<std::string>& Args);
  void FormClose();
  void BitBtn1Click();
  void TreeView1Click();
  // The rest of "Load" after a started load: the window takes Doc (null when none was built)
  // and fills the tree from it, also from the part read before a fatal error. Failure is that
  // error's message, raised after the tree is filled; empty for none.
  void LoadFinished(TXMLDocument* Doc, const std::vector<std::string>& Warnings,
                    const std::string& Failure);

  TXMLDocument* GetDoc() const { return FDoc; }

private:
  TSkarvelForm(const TSkarvelWidgets& Widgets, TLoadProc Load, TStartLoadProc StartLoad);
  void ParseDoc();
  void DoFill(TTreeItem ParentItem, TDOMNode* Node);
  void ReleaseDoc();
  TListItem AddRow(const DOMString& Name, const DOMString& Value);
  void ShowAttributes(TDOMNamedNodeMap& Attrs);
  void ShowDocType(TDOMDocumentType& DocType);
  void ShowEntityReference(TDOMNode& Reference);

  TFileNameEditWidget& FileNameEdit1;
  TTreeViewWidget& TreeView1;
  TEditWidget& Edit1;
  TEditWidget& Edit2;
  TListViewWidget& ListView1;
  TStatusBarWidget& StatusBar1;
  TLoadProc FLoad;
  TStartLoadProc FStartLoad;
  TXMLDocument* FDoc = nullptr;
};

}  // namespace skarvel
