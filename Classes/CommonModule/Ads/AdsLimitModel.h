// AdsLimitModel: the server's cap for one kind of ad ("Placement Ads", "Rewarded Video",
// "Banner Ads"): days to wait after the first start, ads per run, ads per UTC day.
#pragma once

#include <string>

class AdsLimitModel {
  public:
    const std::string& getAdLimitType() const { return _adLimitType; }
    void setAdLimitType(const std::string& type) { _adLimitType = type; }
    int getDaysWait() const { return _daysWait; }
    void setDaysWait(int days) { _daysWait = days; }
    int getLimitSession() const { return _limitSession; }
    void setLimitSession(int limit) { _limitSession = limit; }
    int getLimitDay() const { return _limitDay; }
    void setLimitDay(int limit) { _limitDay = limit; }

  private:
    std::string _adLimitType;
    int _daysWait = 0;
    int _limitSession = 0;
    int _limitDay = 0;
};
