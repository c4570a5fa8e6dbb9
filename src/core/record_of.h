#ifndef LORVEX_CORE_RECORD_OF_H_
#define LORVEX_CORE_RECORD_OF_H_

// The record behind a handle.

#include "KtUtil/Handle"

// The record that `handle` holds, to read or to change in place. An empty
// handle throws KtNullHandleException, as HandleBase<T>::operator-> does.
template <typename T>
T& RecordOf(const HandleBase<T>& handle) {
  return *handle.operator->();
}

#endif  // LORVEX_CORE_RECORD_OF_H_
