/*
 * Copies text into the string's own bytes, taking a null pointer as the empty string.
 */
#include "Mfc.h"

CString::CString(LPCTSTR text) : m_bytes(text ? text : "") {}

CString::CString(std::string_view bytes) : m_bytes(bytes) {}

CString& CString::operator=(LPCTSTR text)
{
    m_bytes = text ? text : "";
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    m_bytes += other.m_bytes;
    return *this;
}
