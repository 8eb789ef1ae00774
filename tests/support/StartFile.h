#pragma once

#include <QByteArray>

// What a save of the start settings writes.
inline const QByteArray kStartFile =
    "[DRVCTRL]\r\nIntpol=0\r\nDEdge=0\r\nMStepRes=0\r\n\r\n"
    "[CHOPCONF]\r\nTbl=0\r\nChm=0\r\nHDec=0\r\nHEnd=0\r\nHStr=1\r\nTOff=0\r\nFDMode=0\r\nSinOffset=0\r\n"
    "FDTime=0\r\nRndTF=0\r\n\r\n"
    "[AMPTRIM]\r\nATIMin=0\r\nATDn=0\r\nATMax=0\r\nATUp=0\r\nATMin=0\r\n\r\n"
    "[LWSCONF]\r\nSFilt=0\r\nLWThreshold=0\r\nCS=0\r\n\r\n"
    "[DRVCONF]\r\nSlpH=0\r\nSlpL=0\r\nDiss2G=0\r\nTS2G=0\r\nSDOff=0\r\nVSense=0\r\n\r\n"
    "[Special]\r\nRsense=0.33\r\nFullsteps=200\r\nVelocity=0\r\nAcceleration=0\r\n";
