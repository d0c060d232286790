#pragma once

// The host's XML channels: a document of nested elements and named values,
// written and read in order. With exception policy 1 a failure throws
// GS::XMLException; otherwise it is reported by the calls' results.

#include "Location.h"
#include "UniString.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace GS {

class XMLException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class XMLOChannel
{
public:
    XMLOChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy);
    ~XMLOChannel();
    XMLOChannel(const XMLOChannel&) = delete;
    XMLOChannel& operator=(const XMLOChannel&) = delete;

    bool WriteStartDocument();
    // Writes the file whole (a complete new file replaces the old one).
    bool WriteEndDocument();
    bool WriteStartElement(const char* name);
    bool WriteEndElement();
    bool WriteXMLValue(const char* name, const GS::UniString& value);
    bool WriteXMLValue(const char* name, std::int32_t value);
    bool WriteXMLValue(const char* name, short value);
    bool WriteXMLValue(const char* name, bool value);

private:
    bool Fail(const std::string& reason);
    struct Document;
    std::unique_ptr<Document> document;
    std::string path;
    int policy;
};

class XMLIChannel
{
public:
    enum Status
    {
        Failed = 0,
        Ready = 1
    };

    XMLIChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy);
    // The document from text already read (a file read with care of its own).
    XMLIChannel(const std::string& text, const GS::UniString& documentName, int exceptionPolicy);
    ~XMLIChannel();
    XMLIChannel(const XMLIChannel&) = delete;
    XMLIChannel& operator=(const XMLIChannel&) = delete;

    // Ready when the file holds a document of the name.
    Status GetStatus() const { return status; }
    // Enters the next child element of the name.
    bool ReadStartElement(const char* name);
    bool ReadEndElement();
    // The next child value of the name in the current element.
    bool ReadXMLValue(const char* name, GS::UniString& value);
    bool ReadXMLValue(const char* name, std::int32_t& value);
    bool ReadXMLValue(const char* name, short& value);
    bool ReadXMLValue(const char* name, bool& value);

private:
    void Open(const GS::UniString& documentName);
    bool Fail(const std::string& reason);
    bool NextText(const char* name, std::string& text);
    struct Document;
    std::unique_ptr<Document> document;
    Status status = Failed;
    int policy;
};

} // namespace GS

namespace GSXML {

// Null when the location is invalid.
GS::XMLOChannel* CreateXMLOChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy);
GS::XMLIChannel* CreateXMLIChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy);
// Never null: text that holds no document of the name gives a channel that is not ready.
GS::XMLIChannel* CreateXMLIChannelFromText(const std::string& text, const GS::UniString& documentName,
                                           int exceptionPolicy);
void DestroyXMLOChannel(GS::XMLOChannel* channel);
void DestroyXMLIChannel(GS::XMLIChannel* channel);

} // namespace GSXML
