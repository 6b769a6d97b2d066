// The character-data nodes (text, CDATA section, comment) and processing instructions.
#pragma once

#include "dom/document.h"
#include "dom/node.h"
#include "dom/packedtext.h"

namespace skarvel {

class TDOMCharacterData : public TDOMNode {
public:
  // Inline, so that copying short data into the document's string slot is not a call.
  TDOMCharacterData(TDOMDocument* AOwner, const DOMString& AData) : TDOMNode(AOwner) {
    if (!AData.empty())
      FData = AOwner->NewString(AData);
  }
  TDOMCharacterData(TDOMDocument* AOwner, DOMString&& AData) : TDOMNode(AOwner) {
    if (!AData.empty())
      FData = AOwner->NewString(std::move(AData));
  }
  // Data left packed in the document's arena; a string is made of it when it is first read
  // by reference or changed.
  TDOMCharacterData(TDOMDocument* AOwner, const TPackedText* AData) : TDOMNode(AOwner), FPackedData(AData) {
    IncludeFlag(nfPackedData);
  }

  DOMString GetNodeValue() const override { return HasFlag(nfPackedData) ? FPackedData->Unpack() : GetData(); }
  void SetNodeValue(const DOMString& Value) override;
  const DOMString& GetData() const;
  void AppendData(const DOMString& Text);
  // Appends the data to Out, leaving packed data packed.
  void AppendDataTo(DOMString& Out) const;
  // Appends up to Count units of the data from Offset on, leaving packed data packed: a part
  // of a long text costs the part, not the text.
  void AppendDataTo(DOMString& Out, size_t Offset, size_t Count) const;
  // The data's length in units.
  size_t GetLength() const;

protected:
  ~TDOMCharacterData() override;
  // The data while it is still packed, otherwise nothing.
  const TPackedText* PackedData() const { return HasFlag(nfPackedData) ? FPackedData : nullptr; }

private:
  friend class TDOMDocument;

  // The data as a string, unpacked first; made when there is none yet (empty data).
  DOMString& Data() const;

  // With nfPackedData the packed data, otherwise the string in its document's slot (nothing
  // for empty data): most loaded text is only ever read by value, and a string in every node
  // would cost four words.
  // Reading the data by reference unpacks it, which changes nothing anyone can tell.
  union {
    mutable DOMString* FData = nullptr;
    const TPackedText* FPackedData;
  };
};

class TDOMText : public TDOMCharacterData {
public:
  using TDOMCharacterData::TDOMCharacterData;

  const DOMString& GetNodeName() const override;
  uint16_t GetNodeType() const override { return TEXT_NODE; }
  const char* ClassName() const override { return "TDOMText"; }
  using TDOMNode::CloneNode;
  // The copy does not keep nfIgnorableWS.
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
  // Also clears nfIgnorableWS: the text is no longer what the reader classified.
  void SetNodeValue(const DOMString& Value) override;
};

class TDOMCDATASection : public TDOMText {
public:
  using TDOMText::TDOMText;

  const DOMString& GetNodeName() const override;
  uint16_t GetNodeType() const override { return CDATA_SECTION_NODE; }
  const char* ClassName() const override { return "TDOMCDATASection"; }
  using TDOMNode::CloneNode;
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
};

class TDOMComment : public TDOMCharacterData {
public:
  using TDOMCharacterData::TDOMCharacterData;

  const DOMString& GetNodeName() const override;
  uint16_t GetNodeType() const override { return COMMENT_NODE; }
  const char* ClassName() const override { return "TDOMComment"; }
  using TDOMNode::CloneNode;
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
};

class TDOMProcessingInstruction : public TDOMNode {
public:
  TDOMProcessingInstruction(TDOMDocument* AOwner, DOMString ATarget, DOMString AData)
      : TDOMNode(AOwner), FTarget(std::move(ATarget)), FNodeValue(std::move(AData)) {}

  const DOMString& GetNodeName() const override { return FTarget; }
  DOMString GetNodeValue() const override { return FNodeValue; }
  void SetNodeValue(const DOMString& Value) override;
  uint16_t GetNodeType() const override { return PROCESSING_INSTRUCTION_NODE; }
  const char* ClassName() const override { return "TDOMProcessingInstruction"; }
  using TDOMNode::CloneNode;
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
  const DOMString& GetTarget() const { return FTarget; }
  const DOMString& GetData() const { return FNodeValue; }

protected:
  DOMString FTarget;
  DOMString FNodeValue;
};

}  // namespace skarvel
