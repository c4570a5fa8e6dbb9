#ifndef LORVEX_PORT_KT_BASE_H_
#define LORVEX_PORT_KT_BASE_H_

// Stands in for the base library that the records and handles stand on.
//
// KtRef is an intrusive reference count. A new object counts 0; AddRef adds
// one; DecRef takes one away and, when the count reaches 0, deletes the
// object through its virtual destructor (unless SetNoDelete(true) was
// called). The count is atomic, so handles to one object may be copied and
// dropped on several threads at once. Copying an object does not copy its
// count: the copy is a new object that nobody refers to yet.

#include <atomic>
#include <exception>
#include <string>

#include "lorvex/lorvex_export.h"
#include "lorvex/port/cobject.h"

class LORVEX_EXPORT KtRef {
 public:
  KtRef() = default;
  KtRef(const KtRef&) {}
  KtRef& operator=(const KtRef&) { return *this; }

  virtual ~KtRef();
  virtual void AddRef();
  virtual void DecRef();
  virtual long GetRef() const;
  virtual void SetNoDelete(bool no_delete);

 private:
  std::atomic<long> m_nRef{0};
  std::atomic<bool> m_bNoDelete{false};
};

// The base of every record. The comparisons are by identity: two records
// are equal only when they are the same object, and order by address.
class LORVEX_EXPORT KtObject : public CObject, virtual public KtRef {
 public:
  KtObject() = default;
  KtObject(const KtObject&) = default;
  KtObject& operator=(const KtObject&) = default;
  ~KtObject() override;

  virtual bool operator==(const KtObject& other) const;
  virtual bool operator<(const KtObject& other) const;
};

class LORVEX_EXPORT KtException : public std::exception {
 public:
  KtException() = default;
  KtException(const KtException&) = default;
  KtException& operator=(const KtException&) = default;
  ~KtException() override;
};

// Thrown by value when an empty record handle is dereferenced. It keeps
// where that happened: the header, the line and the accessor's signature.
class LORVEX_EXPORT KtNullHandleException : public KtException {
 public:
  KtNullHandleException(const char* file, int line, const char* function);
  KtNullHandleException(const KtNullHandleException&) = default;
  KtNullHandleException& operator=(const KtNullHandleException&) = default;
  ~KtNullHandleException() override;

  const char* what() const noexcept override;
  const std::string& File() const { return m_strFile; }
  int Line() const { return m_nLine; }
  const std::string& Function() const { return m_strFunction; }

 private:
  std::string m_strFile;
  int m_nLine;
  std::string m_strFunction;
  std::string m_strWhat;
};

#endif  // LORVEX_PORT_KT_BASE_H_
