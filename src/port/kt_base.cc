/*
 * Implements an atomic reference count that deletes its object on the last release, comparison of
 * KtObjects by address, and an exception for null handles.
 */
#include "lorvex/port/kt_base.h"

#include <functional>
#include <string>

KtRef::~KtRef() = default;

void KtRef::AddRef() { m_nRef.fetch_add(1, std::memory_order_relaxed); }

void KtRef::DecRef() {
  // fetch_sub returns the count before the decrement, so 1 marks the last reference.
  // Acquire-release ordering makes other threads' earlier writes visible before the delete.
  if (m_nRef.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
      !m_bNoDelete.load(std::memory_order_relaxed)) {
    delete this;
  }
}

long KtRef::GetRef() const { return m_nRef.load(std::memory_order_relaxed); }

// An object whose count reached zero while this was set is not deleted by clearing it later.
void KtRef::SetNoDelete(bool no_delete) { m_bNoDelete.store(no_delete, std::memory_order_relaxed); }

KtObject::~KtObject() = default;

bool KtObject::operator==(const KtObject& other) const { return this == &other; }

bool KtObject::operator<(const KtObject& other) const {
  // std::less orders unrelated pointers consistently, which the built-in < does not promise.
  return std::less<const KtObject*>()(this, &other);
}

KtException::~KtException() = default;

KtNullHandleException::KtNullHandleException(const char* file, int line, const char* function)
    : m_strFile(file != nullptr ? file : ""),
      m_nLine(line),
      m_strFunction(function != nullptr ? function : ""),
      m_strWhat("null handle dereferenced in ") {
  // Composed here so that what() has nothing to allocate and can be noexcept.
  m_strWhat.append(m_strFunction).append(" (").append(m_strFile).append(":");
  m_strWhat.append(std::to_string(line)).append(")");
}

KtNullHandleException::~KtNullHandleException() = default;

const char* KtNullHandleException::what() const noexcept { return m_strWhat.c_str(); }
