GET
/System/Blockbout/checkUnlocks.php?tag=dev.Lead&DeviceID=dev.Lead

