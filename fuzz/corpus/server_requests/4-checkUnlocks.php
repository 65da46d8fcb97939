GET
/System/Blockbout/checkUnlocks.php?tag=dev.Member&DeviceID=dev.Member

