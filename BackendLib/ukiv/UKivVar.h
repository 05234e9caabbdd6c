#pragma once

// The typed value holders of expression nodes: what the node base and the compiled expression
// need of them so far (storage, setters, copying, the type names).

#include "UEnumerations.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TKivExpression;

// Special codes of a holder; 0 and above is a normal value.
inline constexpr int32_t KivCodeUnknown = -1;
inline constexpr int32_t KivCodeNull = -2;
inline constexpr int32_t KivCodeError = -3;
inline constexpr int32_t KivCodeCircular = -4;
inline constexpr int32_t KivCodeRest = -1337;

// The holder of one node's result. Operations a type does not support report incompatible types on
// the calling node (when there is one) and change nothing.
class TKivVar {
 public:
  int32_t Code = 0;
  const TKivVarType Type;
  const TAttributeDataType DataType;

  TKivVar(TKivVarType type, TAttributeDataType dataType) : Type(type), DataType(dataType) {}
  TKivVar(const TKivVar&) = delete;
  TKivVar& operator=(const TKivVar&) = delete;
  virtual ~TKivVar();

  virtual void Clear() = 0;
  virtual void SetNumber(double value, TKivExpression* node);
  virtual void SetDouble(double value, TKivExpression* node);
  virtual void SetStringMove(std::string& value, TKivExpression* node);
  virtual void SetBoolean(bool value, TKivExpression* node);
  virtual void SetScope(TTreeMapNodeConst value, TKivExpression* node);
  virtual void SetCurrency(double value, TKivExpression* node);
  virtual void SetPercentage(double value, TKivExpression* node);
  virtual void SetDateTime(double value, TKivExpression* node);
  virtual void SetDate(double value, TKivExpression* node);
  virtual void SetTime(double value, TKivExpression* node);
  virtual void SetDuration(double value, TKivExpression* node);
  // Code := the source's code; the value when the types agree, else incompatible types.
  virtual void Assign(const TKivVar& source, TKivExpression* node);

 protected:
  void Incompatible(const char* requested, TKivExpression* node) const;
};

class TKivVar_Boolean : public TKivVar {
 public:
  bool Value = false;
  TKivVar_Boolean() : TKivVar(varBool, adtBoolean) {}
  void Clear() override { Value = false; }
  void SetBoolean(bool value, TKivExpression*) override { Value = value; }
  void Assign(const TKivVar& source, TKivExpression* node) override;
};

class TKivVar_Integer : public TKivVar {
 public:
  int64_t Value = 0;
  TKivVar_Integer() : TKivVar(varInt, adtInteger) {}
  void Clear() override { Value = 0; }
  void SetNumber(double value, TKivExpression* node) override;
  void Assign(const TKivVar& source, TKivExpression* node) override;
};

// Doubles and the types stored as a double (dates, times, durations, money, percentages).
class TKivVar_Double : public TKivVar {
 public:
  double Value = 0;
  TKivVar_Double() : TKivVar(varDouble, adtDouble) {}
  void Clear() override { Value = 0; }
  void SetNumber(double value, TKivExpression*) override { Value = value; }
  void SetDouble(double value, TKivExpression*) override { Value = value; }
  void Assign(const TKivVar& source, TKivExpression* node) override;

 protected:
  TKivVar_Double(TKivVarType type, TAttributeDataType dataType) : TKivVar(type, dataType) {}
};

class TKivVar_Date : public TKivVar_Double {
 public:
  TKivVar_Date() : TKivVar_Double(varDate, adtDate) {}
  void SetDate(double value, TKivExpression*) override { Value = value; }
};

class TKivVar_DateTime : public TKivVar_Double {
 public:
  TKivVar_DateTime() : TKivVar_Double(varDateTime, adtDateTime) {}
  void SetDateTime(double value, TKivExpression*) override { Value = value; }
  void SetDate(double value, TKivExpression*) override { Value = value; }
  void SetTime(double value, TKivExpression*) override { Value = value; }
};

class TKivVar_Duration : public TKivVar_Double {
 public:
  TKivVar_Duration() : TKivVar_Double(varDuration, adtDuration) {}
  void SetDuration(double value, TKivExpression*) override { Value = value; }
};

class TKivVar_Time : public TKivVar_Double {
 public:
  TKivVar_Time() : TKivVar_Double(varTime, adtTime) {}
  void SetTime(double value, TKivExpression*) override { Value = value; }
};

class TKivVar_Currency : public TKivVar_Double {
 public:
  TKivVar_Currency() : TKivVar_Double(varCurrency, adtCurrency) {}
  void SetCurrency(double value, TKivExpression*) override { Value = value; }
};

class TKivVar_Percentage : public TKivVar_Double {
 public:
  TKivVar_Percentage() : TKivVar_Double(varPercentage, adtPercentage) {}
  void SetPercentage(double value, TKivExpression*) override { Value = value; }
};

class TKivVar_String : public TKivVar {
 public:
  std::string Value;
  TKivVar_String() : TKivVar(varString, adtString) {}
  void Clear() override { Value.clear(); }
  void SetStringMove(std::string& value, TKivExpression*) override { Value = std::move(value); }
  void Assign(const TKivVar& source, TKivExpression* node) override;
};

class TKivVar_Scope : public TKivVar {
 public:
  TTreeMapNodeConst Value = NullNode;
  TKivVar_Scope() : TKivVar(varScope, adtString) {}
  void Clear() override { Value = NullNode; }
  void SetScope(TTreeMapNodeConst value, TKivExpression*) override { Value = value; }
  void Assign(const TKivVar& source, TKivExpression* node) override;
};

// A code without a value.
class TKivVar_SpecialValue : public TKivVar {
 public:
  TKivVar_SpecialValue() : TKivVar(varSpecialValue, adtSpecialValue) {}
  void Clear() override {}
  void Assign(const TKivVar& source, TKivExpression*) override { Code = source.Code; }
};

// The message name of a type ("text" for varString when display is set, else "string").
std::string KivVarTypeName(TKivVarType type, bool display = true);
// A new holder of the type with its initial value; varNone is a broken invariant.
std::unique_ptr<TKivVar> CreateVar(TKivVarType type);
std::unique_ptr<TKivVar> CloneVar(const TKivVar& holder);
// The holder type that carries values of an attribute data type.
std::unique_ptr<TKivVar> CreateVarForDataType(TAttributeDataType dataType);

}  // namespace DudizezAzevoz
