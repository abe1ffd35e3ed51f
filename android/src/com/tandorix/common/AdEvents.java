package com.tandorix.common;

/** What an ad provider reports back; every show request ends in started, closed or failed. */
public interface AdEvents {
    void started(int adType);

    void closed(int adType, boolean giveReward, String network);

    void failed(int adType, int failEvent);

    /** The set of ads ready to show changed: a fresh status goes to the game. */
    void cacheChanged();
}
