// A widget's drawing state as bytes: two equal signatures draw the same pixels, so a redraw
// pass can tell which widgets changed since the frame before.
#pragma once

#include <string>

struct Label;
struct Button;
struct CheckButton;
struct Entry;
struct GraphWidget;
struct ListView;

// Each writes the widget's signature over `recorded` and returns true when it differs from what
// `recorded` held. Callbacks and fields only the handlers read are left out, and so is the
// graph's left margin, which its draw computes from the rest.
bool record_signature(const Label& label, std::string& recorded);
bool record_signature(const Button& button, std::string& recorded);
bool record_signature(const CheckButton& check, std::string& recorded);
bool record_signature(const Entry& entry, std::string& recorded);
bool record_signature(const GraphWidget& graph, std::string& recorded);
bool record_signature(const ListView& list, std::string& recorded);

// A list's signature without its rows and the fields only they are drawn with (selection, top
// row, row height, selection and grid colours): unchanged, a change lies in the rows alone.
bool record_signature_without_rows(const ListView& list, std::string& recorded);
