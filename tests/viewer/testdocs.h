// Documents built by hand through the document's factory, shared by the viewer's tests, and a
// loader that hands them out by file name as ReadXMLFile would.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dom/dom.h"
#include "viewer/skarvelform.h"
#include "xmlutils/strutils.h"

namespace skarvel::testdocs {

using TAttrList = std::initializer_list<std::pair<DOMString, DOMString>>;

inline TDOMElement* AddElement(TXMLDocument* Doc, TDOMNode* Parent, const DOMString& Name,
                               TAttrList Attrs = {}) {
  TDOMElement* Element = Doc->CreateElement(Name);
  for (const auto& [AttrName, Value] : Attrs) {
    TDOMAttr* Attr = Doc->CreateAttribute(AttrName);
    Attr->SetNodeValue(Value);
    Element->SetAttributeNode(Attr);
  }
  Parent->AppendChild(Element);
  return Element;
}

// <!--top--><?pi data?>
// <root zz="1" b="2" aaa="3">text<![CDATA[cdata]]><!--c--><?target data?><child/>&ent;</root>
inline TXMLDocument* KindsDocument() {
  auto* Doc = new TXMLDocument();
  Doc->AppendChild(Doc->CreateComment(u"top"));
  Doc->AppendChild(Doc->CreateProcessingInstruction(u"pi", u"data"));
  TDOMElement* Root = AddElement(Doc, Doc, u"root", {{u"zz", u"1"}, {u"b", u"2"}, {u"aaa", u"3"}});
  Root->AppendChild(Doc->CreateTextNode(u"text"));
  Root->AppendChild(Doc->CreateCDATASection(u"cdata"));
  Root->AppendChild(Doc->CreateComment(u"c"));
  Root->AppendChild(Doc->CreateProcessingInstruction(u"target", u"data"));
  AddElement(Doc, Root, u"child");
  Root->AppendChild(Doc->CreateEntityReference(u"ent"));
  return Doc;
}

// <a><b><c/></b><d>x</d></a><!--end-->
inline TXMLDocument* NestedDocument() {
  auto* Doc = new TXMLDocument();
  TDOMElement* A = AddElement(Doc, Doc, u"a");
  TDOMElement* B = AddElement(Doc, A, u"b");
  AddElement(Doc, B, u"c");
  TDOMElement* D = AddElement(Doc, A, u"d");
  D->AppendChild(Doc->CreateTextNode(u"x"));
  Doc->AppendChild(Doc->CreateComment(u"end"));
  return Doc;
}

// Non-ASCII names, values and text, one character outside the BMP among them.
inline TXMLDocument* UnicodeDocument() {
  auto* Doc = new TXMLDocument();
  TDOMElement* Root = AddElement(Doc, Doc, u"Größe", {{u"café", u"naïve"}});
  Root->AppendChild(Doc->CreateTextNode(u"日本語 \U0001D11E"));
  return Doc;
}

// Depth nested elements <d><d>...</d></d>. Built with InternalAppend: the checked append
// walks all ancestors of the new child.
inline TXMLDocument* DeepDocument(int Depth) {
  auto* Doc = new TXMLDocument();
  TDOMElement* Parent = Doc->CreateElement(u"d");
  Doc->AppendChild(Parent);
  for (int I = 1; I < Depth; ++I) {
    TDOMElement* Child = Doc->CreateElement(u"d");
    Parent->InternalAppend(Child);
    Parent = Child;
  }
  return Doc;
}

// Depth nested elements named after their level: <l1><l2>...</l2></l1>.
inline TXMLDocument* LevelsDocument(int Depth) {
  auto* Doc = new TXMLDocument();
  TDOMElement* Parent = Doc->CreateElement(u"l1");
  Doc->AppendChild(Parent);
  for (int Level = 2; Level <= Depth; ++Level) {
    TDOMElement* Child = Doc->CreateElement(u"l" + UTF8ToUTF16(std::to_string(Level)));
    Parent->InternalAppend(Child);
    Parent = Child;
  }
  return Doc;
}

// Hands out documents by file name. A name with a failure message gets the partial document
// and then the exception, as a fatal reading error does.
class TFakeLoader {
public:
  struct TEntry {
    std::function<TXMLDocument*()> Build;
    std::string Failure;  // empty: the load succeeds
    std::vector<std::string> Warnings;
  };

  void Add(const std::string& FileName, std::function<TXMLDocument*()> Build,
           std::string Failure = {}, std::vector<std::string> Warnings = {}) {
    FEntries[FileName] = {std::move(Build), std::move(Failure), std::move(Warnings)};
  }

  TSkarvelForm::TLoadProc Proc() {
    return [this](TXMLDocument*& Doc, const std::string& FileName) {
      Doc = nullptr;
      Calls.push_back(FileName);
      const TEntry& Entry = FEntries.at(FileName);
      Doc = Entry.Build();
      if (!Entry.Failure.empty())
        throw Exception(Entry.Failure);
      return Entry.Warnings;
    };
  }

  std::vector<std::string> Calls;

private:
  std::map<std::string, TEntry> FEntries;
};

// A scratch directory with files the form's existence test can find.
class TScratchDir {
public:
  TScratchDir() {
    static int Count = 0;
    FPath = std::filesystem::temp_directory_path() /
            ("skarvel-viewer-" + std::to_string(::getpid()) + "-" + std::to_string(Count++));
    std::filesystem::create_directories(FPath);
  }
  ~TScratchDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  // Creates the file Name with Content and gives its full name.
  std::string File(const std::string& Name, const std::string& Content = "<x/>") const {
    const auto Path = FPath / Name;  // file names are UTF-8 bytes here
    std::ofstream(Path, std::ios::binary) << Content;
    return Path.string();
  }
  std::string Path() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};

// A scratch directory and a loader together, for the fixtures of the form and of the window.
class TScratchDocuments {
protected:
  // Registers a document under a new scratch file and gives the file's name.
  std::string AddFile(const std::string& Name, std::function<TXMLDocument*()> Build,
                      std::string Failure = {}, std::vector<std::string> Warnings = {}) {
    const std::string FileName = Scratch.File(Name);
    Loader.Add(FileName, std::move(Build), std::move(Failure), std::move(Warnings));
    return FileName;
  }

  TScratchDir Scratch;
  TFakeLoader Loader;
};

}  // namespace skarvel::testdocs
