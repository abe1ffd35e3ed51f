// Builds form-encoded request bodies; values are percent-encoded so no value can add a field.
#pragma once

#include <string>
#include <utility>
#include <vector>

class FormBody {
  public:
    FormBody& add(const std::string& key, const std::string& value);
    FormBody& add(const std::string& key, int value);
    const std::string& str() const { return _body; }

    // Unreserved characters (letters, digits, "-", ".", "_", "~") stay; every other byte is %XX.
    static std::string percentEncode(const std::string& value);

  private:
    std::string _body;
};
