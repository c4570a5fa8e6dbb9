#ifndef LORVEX_PORT_COBJECT_H_
#define LORVEX_PORT_COBJECT_H_

// Stands in for the class library's root class. Records rely only on its
// virtual operations existing, in this order: GetRuntimeClass, the destructor,
// Serialize, AssertValid and Dump. None of them does anything here: the
// library never serialises, checks or dumps a record.

#include "lorvex/lorvex_export.h"

struct CRuntimeClass;
class CArchive;
class CDumpContext;

class LORVEX_EXPORT CObject {
 public:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;

  virtual CRuntimeClass* GetRuntimeClass() const;  // always null
  virtual ~CObject();
  virtual void Serialize(CArchive& archive);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& context) const;
};

#endif  // LORVEX_PORT_COBJECT_H_
